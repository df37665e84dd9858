# cmake -P: the configure step's check of ZARVFORM_SELF, value by value.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/zarvform_self.cmake)

set(CHECK zarv_self_fault)
include(${CMAKE_CURRENT_LIST_DIR}/../setting_check.cmake)

expect("ZARVFORM.exe" TRUE)
expect("/usr/bin/zarvform" TRUE)
expect("/home/a user/Zärv Form/bin/zarvform" TRUE)
expect("" FALSE)
expect("/opt/\"z\"/zarvform" FALSE)
expect("C:\\ZARVFORM.exe" FALSE)
expect("/opt/z\tz/zarvform" FALSE)
expect("/opt/z\nz/zarvform" FALSE)
string(ASCII 127 delete)
expect("/opt/z${delete}/zarvform" FALSE)

setting_check_done()
