/*
 * Checks the hand-over message by round trip: EncodeHandOver turns a list of addresses into a
 * message, and DecodeHandOver reads it back as Incomplete, Complete or Invalid. The tests cut a
 * message at every length, send addresses that cannot stand as a line, and send malformed or
 * oversized bytes.
 */
#include "browser/shell/window/logic/handover_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kelbo::shell::DecodeHandOver;
using kelbo::shell::EncodeHandOver;
using kelbo::shell::HandOverReading;
using State = HandOverReading::State;

TEST(HandOverMessage, AddressesArriveAsTheyLeftInAnyPieces) {
    const std::vector<std::string> addresses = {"http://shop.example.com/item?id=1&x=%E4",
                                                "file:///home/u/a b.html", "连衣裙"};
    const std::string message = EncodeHandOver(addresses);
    // Every proper prefix, including the empty one at cut 0, must read Incomplete. A reader can
    // then decode the bytes gathered so far each time more arrive, and act only on Complete.
    for (size_t cut = 0; cut < message.size(); ++cut) {
        EXPECT_EQ(DecodeHandOver(message.substr(0, cut)).state, State::Incomplete) << cut;
    }
    const HandOverReading whole = DecodeHandOver(message);
    EXPECT_EQ(whole.state, State::Complete);
    EXPECT_EQ(whole.addresses, addresses);
    // An empty list still makes a whole message that reads back Complete with no addresses.
    EXPECT_EQ(DecodeHandOver(EncodeHandOver({})).addresses, std::vector<std::string>{});
}

TEST(HandOverMessage, WhatCannotBeALineIsLeftOutAndTheCountIsBounded) {
    // The empty address, the two holding a line break and the 8193-byte one are dropped on the
    // way, so "ok" is the first kept. Adding 100 more gives 101 usable addresses, which the
    // reading caps at kMaxHandedAddresses.
    std::vector<std::string> addresses = {"", "a\nb", "c\rd", std::string(8193, 'x'), "ok"};
    for (int i = 0; i < 100; ++i) addresses.push_back("http://e.com/" + std::to_string(i));
    const HandOverReading reading = DecodeHandOver(EncodeHandOver(addresses));
    ASSERT_EQ(reading.state, State::Complete);
    ASSERT_EQ(reading.addresses.size(), kelbo::shell::kMaxHandedAddresses);
    EXPECT_EQ(reading.addresses.front(), "ok");
}

TEST(HandOverMessage, AnythingElseIsRefused) {
    // A message is this header, one address per line, then an empty line.
    const std::string header = "KELBO-OPEN 1\n";
    std::string tooMany = header;
    // 65 address lines is more than a reading accepts: the encoder caps the list, and the decoder
    // refuses a longer one instead of cutting it.
    for (int i = 0; i < 65; ++i) tooMany += "http://e.com/\n";
    const std::vector<std::pair<std::string, State>> cases = {
        {"GET / HTTP/1.1\r\n", State::Invalid},
        {"KELBO-OPEN 2\n\n", State::Invalid},
        {header + "a\tb\n\n", State::Invalid},
        {header + "a\n\nmore", State::Invalid},
        {header + std::string(8193, 'x'), State::Invalid},  // still arriving, already too long
        {header + std::string(8192, 'x'), State::Incomplete},
        {tooMany + "\n", State::Invalid},
        {std::string(kelbo::shell::MaxHandOverBytes() + 1, 'x'), State::Invalid},
    };
    for (const auto& [bytes, state] : cases) {
        EXPECT_EQ(DecodeHandOver(bytes).state, state) << bytes.substr(0, 40);
    }
}
