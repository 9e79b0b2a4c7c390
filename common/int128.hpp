#pragma once
// 128-bit integers for money arithmetic that must not overflow (GCC/Clang extension).

namespace zx {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

}  // namespace zx
