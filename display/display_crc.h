#pragma once

#include <cstdint>
#include <span>

namespace orvo {

// The two image checksums of the SLCD family: reflected CRC-16s with no
// final XOR, carried from chunk to chunk.
// CRC-16/MCRF4XX (model 1): polynomial 0x1021 reflected (0x8408).
std::uint16_t Crc16Mcrf4xx(std::uint16_t crc, std::span<const std::uint8_t> bytes);
// CRC-16/MODBUS (models 2 and 3): polynomial 0x8005 reflected (0xA001).
std::uint16_t Crc16Modbus(std::uint16_t crc, std::span<const std::uint8_t> bytes);
// The checksum a controller of `model` computes over its flash.
std::uint16_t SlcdChecksum(std::uint16_t crc, std::span<const std::uint8_t> bytes,
                           std::int32_t model);

}  // namespace orvo
