// Saving the answers: the .DIS file's name, its checks, and the closing screens.
#pragma once

[[noreturn]] void save_application();
[[noreturn]] void end_program(int status);
