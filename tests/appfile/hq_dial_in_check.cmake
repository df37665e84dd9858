# cmake -P: the configure step's check of HQ_DIAL_IN, value by value.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/hq_dial_in.cmake)

set(CHECK zarv_hq_dial_in_fault)
include(${CMAKE_CURRENT_LIST_DIR}/../setting_check.cmake)

expect("+1-555-0199" TRUE)
expect("(555) 019-9 ext. 7;8" TRUE)
expect("1234567890123456789012" TRUE)
expect("12345678901234567890123" FALSE)
expect("" FALSE)
expect("555\"0199" FALSE)
expect("555\\0199" FALSE)
expect("555\t0199" FALSE)
expect("555\n0199" FALSE)
string(ASCII 127 delete)
expect("555${delete}" FALSE)
expect("555-Ã©" FALSE)

setting_check_done()
