// Hands AdPlug a module where it lies in memory, as if it were a file.
#pragma once

#include <adplug/fprovide.h>
#include <binstr.h>

#include <cstdint>
#include <string>

#include "music/music.h"

// The player takes a module by its name's ending only.
inline constexpr char MODULE_NAME[] = "module.hsc";

class ModuleProvider : public CFileProvider {
 public:
  explicit ModuleProvider(const std::uint8_t* module) : module_(module) {}
  binistream* open(std::string) const override {
    // binisstream only reads through the pointer.
    return new binisstream(const_cast<std::uint8_t*>(module_), MODULE_SIZE);
  }
  void close(binistream* stream) const override { delete stream; }

 private:
  const std::uint8_t* module_;
};
