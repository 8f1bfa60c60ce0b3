#pragma once

#include <cstdint>
#include <string>

namespace tesk::io {

// The times and Windows attributes of a path, and the big-endian attribute record made from
// them. The fields are open to the holder, who may also fill the optional parts before calling
// serialize(); the record itself belongs to this object.
class TeskFileAttributes {
  public:
    // Bits of `flags`; the record stores them unchanged.
    static constexpr std::uint32_t kTimesPresent = 0x18000000u;
    static constexpr std::uint32_t kBasicInfoPresent = 0x03000000u;
    static constexpr std::uint32_t kOptionalLongPresent = 0x00800000u;
    static constexpr std::uint32_t kOptionalShortPresent = 0x00400000u;
    static constexpr std::uint32_t kOptionalBytesAPresent = 0x00080000u;
    static constexpr std::uint32_t kOptionalBytesBPresent = 0x00040000u;

    // Length of a record without optional parts; the most its 16-bit length field can state.
    static constexpr std::uint64_t kFixedRecordLength = 56;
    static constexpr std::uint64_t kMaximumRecordLength = 0xFFFF;

    TeskFileAttributes() noexcept;
    virtual ~TeskFileAttributes();

    // Fills the object from the path and serialises the record. A failed stat throws
    // TeskSecurityException (access denied) or TeskFileNotFoundException and changes nothing.
    void stat(const std::wstring& path);
    // Links cannot be examined as themselves: always throws TeskException.
    void lstat(const std::wstring& path);
    // Replaces the record with one built from the fields; throws TeskIllegalStateException
    // (a present byte string without its bytes, or a record too long for its length field)
    // or TeskStdException (no memory), keeping the previous record.
    void serialize();

    TeskFileAttributes(const TeskFileAttributes&) = delete;
    TeskFileAttributes& operator=(const TeskFileAttributes&) = delete;

    std::uint8_t kind;
    std::uint32_t flags;
    std::uint16_t auxWord;
    std::int16_t auxShortA;
    std::int16_t auxShortB;
    std::int64_t modifiedTime;  // seconds since 1970
    std::int64_t accessTime;    // seconds since 1970
    std::int64_t auxTime;
    std::int64_t creationTime;  // 100 ns units since 1601
    std::uint32_t fileAttributes;
    std::int64_t optionalLong;
    std::uint16_t optionalBytesALength;
    const std::uint8_t* optionalBytesA;  // not owned
    std::uint16_t optionalBytesBLength;
    const std::uint8_t* optionalBytesB;  // not owned
    std::int16_t optionalShort;
    std::uint8_t spareByteA;
    std::uint16_t spareShort;
    std::uint8_t spareByteB;
    std::uint64_t recordLength;
    std::uint8_t* record;        // malloc'ed, owned
    std::uint8_t* spareBufferA;  // malloc'ed, owned
    std::uint8_t* spareBufferB;  // malloc'ed, owned

  private:
    void releaseBuffers() noexcept;
    void clearFields() noexcept;
    std::uint64_t computeRecordLength() const noexcept;
};

}  // namespace tesk::io
