# Reads a file of service addresses for builds that talk to the real services.
#
# Format: one "key=value" per line; blank lines and lines starting with "#" are ignored. Every key below must
# be present, and every value must be an absolute https address (such builds refuse anything else):
#   <environment>.apiBase, .authBase, .developerBase, .consentBase, .accountBase, .ssoBase
#       for each environment in production, stage, test
#   agreementPage, loginStyleSheet, manualUpdatePage
#
# sdkmanager_read_service_addresses(FILE PREFIX) sets PREFIX_<key> (dots replaced by underscores) in the
# caller's scope, without trailing "/" on the base addresses, or stops the configuration with a message.
#
# Runs as a script too, to check a file by hand or from a test:
#   cmake -DADDRESSES_FILE=path -P ServiceAddressesFile.cmake

set(SDKMANAGER_SERVICE_ENVIRONMENTS production stage test)
set(SDKMANAGER_SERVICE_BASES apiBase authBase developerBase consentBase accountBase ssoBase)
set(SDKMANAGER_SERVICE_PAGES agreementPage loginStyleSheet manualUpdatePage)

function(sdkmanager_read_service_addresses file prefix)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "Service addresses file not found: ${file}")
  endif()
  set(required ${SDKMANAGER_SERVICE_PAGES})
  foreach(environment ${SDKMANAGER_SERVICE_ENVIRONMENTS})
    foreach(base ${SDKMANAGER_SERVICE_BASES})
      list(APPEND required "${environment}.${base}")
    endforeach()
  endforeach()

  file(STRINGS "${file}" lines)
  set(seen "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z.]+)[ \t]*=[ \t]*(.*)$")
      message(FATAL_ERROR "${file}: not a key=value line: ${line}")
    endif()
    set(key "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    list(FIND required "${key}" index)
    if(index EQUAL -1)
      message(FATAL_ERROR "${file}: unknown key ${key}")
    endif()
    # Only https, and nothing that could end the string literal it is compiled into.
    if(NOT value MATCHES "^https://[A-Za-z0-9._~:/?#@!$&'()*+,=%-]+$")
      message(FATAL_ERROR "${file}: ${key} must be an https address, found: ${value}")
    endif()
    if(NOT key MATCHES "^(agreementPage|loginStyleSheet|manualUpdatePage)$")
      string(REGEX REPLACE "/+$" "" value "${value}")
    endif()
    string(REPLACE "." "_" name "${key}")
    set(${prefix}_${name} "${value}" PARENT_SCOPE)
    list(APPEND seen "${key}")
  endforeach()

  foreach(key ${required})
    list(FIND seen "${key}" index)
    if(index EQUAL -1)
      message(FATAL_ERROR "${file}: missing address ${key}")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ADDRESSES_FILE)
  sdkmanager_read_service_addresses("${ADDRESSES_FILE}" CHECK)
  message(STATUS "Service addresses file is valid: ${ADDRESSES_FILE}")
endif()
