# Checks that the library exports exactly the external interfaces: every
# exported symbol belongs to namespace nQVSRVR100 or is a function of the C
# interface (qvsrvru_...), the facade's names are among them, and so is every
# function of the C interface, undecorated.
#   cmake -DLIBRARY=<path> -DDUMP=<nm or objdump> -DDEMANGLE=<c++filt> -DFORMAT=<elf|pe> -P CheckExports.cmake
cmake_policy(SET CMP0057 NEW)
if(FORMAT STREQUAL "elf")
  execute_process(COMMAND ${DUMP} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" entries "${table}")
  set(names)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${entry}")
    list(APPEND names "${name}")
  endforeach()
else()
  execute_process(COMMAND ${DUMP} -p ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
  # The export table runs from its heading to the next empty line.
  string(FIND "${table}" "[Ordinal/Name Pointer] Table" start)
  string(SUBSTRING "${table}" ${start} -1 exports)
  string(FIND "${exports}" "\n\n" end)
  string(SUBSTRING "${exports}" 0 ${end} exports)
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^ \n]+" entries "${exports}")
  set(names)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND names "${name}")
  endforeach()
endif()
if(failed OR NOT names)
  message(FATAL_ERROR "cannot read the exports of ${LIBRARY}")
endif()

string(JOIN "\n" mangled ${names})
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/exports-mangled.txt "${mangled}\n")
execute_process(COMMAND ${DEMANGLE} INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/exports-mangled.txt
                OUTPUT_VARIABLE demangled)
string(REPLACE "\n" ";" symbols "${demangled}")

set(foreign)
foreach(symbol IN LISTS symbols)
  if(symbol STREQUAL "")
    continue()
  endif()
  # The PE format names the data symbols of the runtime too; only C++ names count.
  if(NOT symbol MATCHES "nQVSRVR100::" AND NOT symbol MATCHES "^qvsrvru_[a-z0-9_]+$")
    list(APPEND foreign "${symbol}")
  endif()
endforeach()
if(foreign)
  string(JOIN "\n  " list ${foreign})
  message(FATAL_ERROR "exports outside nQVSRVR100:\n  ${list}")
endif()

foreach(required
    "nQVSRVR100::tIOManager::getInstance(" "nQVSRVR100::tIOManager::releaseInstance("
    "nQVSRVR100::tIOManager::AddItem(" "nQVSRVR100::tIOManager::RemoveItem("
    "nQVSRVR100::tIOManager::ReadItemF64(" "nQVSRVR100::tIOManager::WriteItem1DF64("
    "nQVSRVR100::tIOManager::refreshZEBItemList(" "nQVSRVR100::tIOManager::GetProjectItems("
    "nQVSRVR100::tItemHandle::tItemHandle(" "nQVSRVR100::tItemHandle::getNumElements("
    "nQVSRVR100::iItemCallback::~iItemCallback(" "nQVSRVR100::getCurrentVersion("
    "nQVSRVR100::getOldestCompatibleVersion(" "nQVSRVR100::compareVersion(" "nQVSRVR100::GetTarvexErrorDescription("
    "nQVSRVR100::nMiniDAQ::TarvexCreateTask(" "nQVSRVR100::nMiniDAQ::TarvexGetCOPulseFreq("
    ${EXTRA_REQUIRED})
  string(FIND "${demangled}" "${required}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "not exported: ${required}")
  endif()
endforeach()
foreach(function
    describe_status open close refresh_store refresh_projects list_store list_projects get_store get_projects
    add_item add_item_utf16 remove_item get_num_elements
    read_item_f64 read_item_bool read_item_1d_u8 read_item_1d_bool read_item_1d_u32 read_item_1d_f64
    write_item_f64 write_item_bool write_item_1d_u8 write_item_1d_bool write_item_1d_u32 write_item_1d_f64)
  if(NOT "qvsrvru_${function}" IN_LIST symbols)
    message(FATAL_ERROR "not exported: qvsrvru_${function}")
  endif()
endforeach()
list(LENGTH symbols count)
message(STATUS "${count} exports, all in nQVSRVR100 or of the C interface")
