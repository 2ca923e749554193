# The operator's st.dat is checked when the build is configured, so a folder,
# a FIFO, a device or a plain INI given as KELBO_SETTINGS_FILE fails here with
# a message instead of hanging the build or being installed as st.dat.
function(kelbo_check_settings_file file)
  set(how "Make one with: kelbo-tool make-settings --out st.dat ...")
  if(IS_DIRECTORY "${file}")
    message(FATAL_ERROR "KELBO_SETTINGS_FILE (${file}) is a folder, not an st.dat. ${how}")
  endif()
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "KELBO_SETTINGS_FILE (${file}) does not exist. ${how}")
  endif()
  # Only a regular file is read: a FIFO would wait for a writer forever and
  # /dev/zero never ends. test -f follows links, as the installation does.
  if(CMAKE_HOST_UNIX)
    execute_process(COMMAND test -f "${file}" RESULT_VARIABLE not_regular)
    if(not_regular)
      message(FATAL_ERROR "KELBO_SETTINGS_FILE (${file}) is not a regular file. ${how}")
    endif()
  endif()
  file(SIZE "${file}" size)
  if(size GREATER 1048576)
    message(FATAL_ERROR
      "KELBO_SETTINGS_FILE (${file}) holds ${size} bytes: too big for an st.dat. ${how}")
  endif()
  # A ZIP archive (local header signature first) whose entry config.ini is
  # encrypted (bit 0 of the general purpose flags at byte 6).
  file(READ "${file}" head LIMIT 8 HEX)
  string(SUBSTRING "${head}" 0 8 signature)
  if(NOT signature STREQUAL "504b0304")
    message(FATAL_ERROR "KELBO_SETTINGS_FILE (${file}) is not an st.dat: not a ZIP archive. ${how}")
  endif()
  string(SUBSTRING "${head}" 13 1 flags_low_digit)
  if(NOT flags_low_digit MATCHES "[13579bdf]")
    message(FATAL_ERROR
      "KELBO_SETTINGS_FILE (${file}) is not an st.dat: its entries are not encrypted. ${how}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${file}"
    RESULT_VARIABLE listed OUTPUT_VARIABLE entries ERROR_VARIABLE list_error)
  string(REGEX MATCH "(^|\n)config\\.ini(\n|$)" has_config "${entries}")
  if(listed OR NOT has_config)
    message(FATAL_ERROR
      "KELBO_SETTINGS_FILE (${file}) is not an st.dat: it holds no config.ini. ${how}")
  endif()
endfunction()

if(KELBO_SETTINGS_FILE)
  kelbo_check_settings_file("${KELBO_SETTINGS_FILE}")
endif()
