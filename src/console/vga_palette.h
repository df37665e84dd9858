// The VGA's 16 text-mode colours, shared by every way the screen is shown:
// the ANSI renderer's 24-bit colours and the Linux console's palette, and
// the window's pixels.
#pragma once

#include <array>
#include <cstdint>

// Indexed by the attribute's colour number (blue first, as DOS counts), as
// 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> VGA_PALETTE{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
