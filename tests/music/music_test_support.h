// What the music tests share: the built files, a scratch directory to run
// the loader in, and a run caught as it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_to_end.h"
#include "support/scratch_dir.h"
#include "support/sim_console.h"

std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The module as the build composed it.
const std::vector<std::uint8_t>& built_module();
