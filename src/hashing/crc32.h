#pragma once

#include <cstdint>

// CRC-32 of ISO 3309 / ITU-T V.42 (the CRC of zlib, PNG and Ethernet).
//
// The value is always held in finished form: a computation starts from 0 and
// the value after the last Crc32Update is the CRC itself; there is no final
// step. Over the nine ASCII digits "123456789" the result is 0xCBF43926.

// Entry i is the CRC remainder of the byte i (reflected polynomial 0xEDB88320).
extern uint32_t Crc32Table[256];

// Fills Crc32Table. Cheap to call again and safe from any thread; Crc32Update
// calls it itself, so forgetting it can never yield a wrong CRC.
void Crc32BuildTable();

void Crc32Update(uint32_t* crc, const uint8_t* data, uint32_t length);
