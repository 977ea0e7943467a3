#pragma once

#include "hashing/md4.h"

#include <cstddef>
#include <cstdint>

// The MD4 digests of `count` independent messages of any lengths. Four at a
// time run side by side in the lanes of SIMD registers, which hides the long
// chain of dependent steps that bounds the speed of one message alone.
void Md4Many(const uint8_t* const messages[], const size_t lengths[], size_t count,
             Md4Digest digests[]);
