#pragma once
// The MMC names the disc layer sends and the virtual drive answers: operation codes, the sense
// triples of the replies that matter here, and the fields of READ CD. Header-only and
// dependency-free, so that the layer, the virtual drive and the tests say the same thing by
// the same name.
#include <cstdint>

namespace mmc {

// Operation codes.
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kModeSelect6 = 0x15;
constexpr uint8_t kStartStopUnit = 0x1B;
constexpr uint8_t kPreventAllowMediumRemoval = 0x1E;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kReadSubChannel = 0x42;
constexpr uint8_t kReadToc = 0x43;
constexpr uint8_t kPauseResume = 0x4B;
constexpr uint8_t kReadTrackInformation = 0x52;
constexpr uint8_t kSetCdSpeed = 0xBB;
constexpr uint8_t kReadCd = 0xBE;
// The vendor reads of CD audio, of 10 and 12 bytes.
constexpr uint8_t kVendorReadD4 = 0xD4;
constexpr uint8_t kVendorReadD8 = 0xD8;

// Sense keys.
constexpr uint8_t kNoSense = 0x0;
constexpr uint8_t kNotReady = 0x2;
constexpr uint8_t kMediumError = 0x3;
constexpr uint8_t kIllegalRequest = 0x5;
constexpr uint8_t kUnitAttention = 0x6;

// A sense key with its additional sense code and qualifier.
struct SenseTriple {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  friend constexpr bool operator==(const SenseTriple&, const SenseTriple&) = default;
};

constexpr SenseTriple kMediumNotPresent{kNotReady, 0x3A, 0x00};
constexpr SenseTriple kBecomingReady{kNotReady, 0x04, 0x01};
constexpr SenseTriple kUnrecoveredReadError{kMediumError, 0x11, 0x00};
constexpr SenseTriple kParameterListLengthError{kIllegalRequest, 0x1A, 0x00};
constexpr SenseTriple kInvalidOperationCode{kIllegalRequest, 0x20, 0x00};
constexpr SenseTriple kLbaOutOfRange{kIllegalRequest, 0x21, 0x00};
constexpr SenseTriple kInvalidFieldInCdb{kIllegalRequest, 0x24, 0x00};
constexpr SenseTriple kInvalidFieldInParameterList{kIllegalRequest, 0x26, 0x00};
constexpr SenseTriple kIllegalModeForTrack{kIllegalRequest, 0x64, 0x00};
constexpr SenseTriple kMediumRemovalPrevented{kIllegalRequest, 0x53, 0x02};
constexpr SenseTriple kMediumMayHaveChanged{kUnitAttention, 0x28, 0x00};
constexpr SenseTriple kResetOccurred{kUnitAttention, 0x29, 0x00};

// READ CD (0xBE): the expected sector type in byte 1 (bits 2 to 4), and the fields of byte 9.
namespace read_cd {
constexpr int kSectorTypeShift = 2;
constexpr uint8_t kSectorTypeMask = 0x07;
constexpr uint8_t kSync = 0x80;
constexpr uint8_t kHeader = 0x20;
constexpr uint8_t kUserData = 0x10;
constexpr uint8_t kEdcEcc = 0x08;
// Any field of the sector (byte 9's top five bits): an audio sector is all of it or nothing.
constexpr uint8_t kAnyField = 0xF8;
// Byte 9 as the disc layer sends it for CD audio: the 2352 bytes of the sector.
constexpr uint8_t kAudioFields = kSync | kHeader | kUserData | kEdcEcc;
// Byte 10: the sub-channel after each sector's main channel.
constexpr int kSubChannelByte = 10;
constexpr uint8_t kSubChannelMask = 0x07;
constexpr uint8_t kSubChannelNone = 0x00;
constexpr uint8_t kSubChannelRaw = 0x01;  // P to W, 96 bytes
constexpr uint8_t kSubChannelQ = 0x02;    // formatted Q, 16 bytes
}  // namespace read_cd

// READ SUB-CHANNEL (0x42): SubQ in byte 2, the data format in byte 3, the track in byte 6.
namespace sub_channel {
constexpr uint8_t kSubQ = 0x40;
constexpr uint8_t kCurrentPosition = 0x01;
constexpr uint8_t kCatalogNumber = 0x02;
constexpr uint8_t kIsrc = 0x03;
}  // namespace sub_channel

// READ TOC: the formats of byte 2 this system asks for.
namespace read_toc {
constexpr uint8_t kFormattedToc = 0x00;
constexpr uint8_t kSessionInfo = 0x01;
constexpr uint8_t kCdText = 0x05;
}  // namespace read_toc

}  // namespace mmc
