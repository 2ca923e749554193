# Writes a C++ source defining TrustedUpdateKey() with the PEM in KEY_FILE,
# or an empty key when KEY_FILE is empty. Run with cmake -P at build time.
set(pem "")
if(KEY_FILE)
  file(READ "${KEY_FILE}" pem)
endif()
file(WRITE "${OUT}.tmp"
  "// Made by the build from the update key; not to be edited.\n"
  "#include \"updater/update_key.h\"\n\n"
  "namespace kelbo::renova {\n"
  "const char* TrustedUpdateKey() { return R\"KEY(${pem})KEY\"; }\n"
  "}  // namespace kelbo::renova\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
