#pragma once

namespace kelbo::fuzz {

// The fuzzers' own Ed25519 key pair; the seed corpora of the signature and
// statement targets hold files signed with it.
inline constexpr char kPrivateKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIAc1PGEq5QsZ748oVT1tV2ETtEMlYeCqPIOlpklEyD1N\n"
    "-----END PRIVATE KEY-----\n";
inline constexpr char kPublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAF/AC70GHS+isb3OTmzt2njZcvmszUd5DYqV/4dsqPPM=\n"
    "-----END PUBLIC KEY-----\n";

}  // namespace kelbo::fuzz
