/*
 * Converts signature records between bytes and fields, and rebuilds the signed message from the
 * fields for checking. Decoding tests only size and magic, so a decoded stamp proves nothing until
 * VerifyRecord succeeds with the matching content.
 */
#include "signed_record.h"

namespace kt::update {
namespace {

constexpr std::string_view kListMagic = "KTUPLST1";
constexpr std::string_view kFileMagic = "KTUPFIL1";

std::string_view Magic(RecordKind kind) {
    return kind == RecordKind::List ? kListMagic : kFileMagic;
}

void PutLittleEndian(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        // Lowest byte first, whatever the machine's own order: 258 becomes 02 01 and six zero
        // bytes.
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

std::uint64_t GetLittleEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        // Without the cast a byte of 0x80 or more could be sign-extended and set all the higher
        // bits.
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

} // namespace

std::string StampBytes(RecordKind kind, const ReleaseStamp& stamp) {
    std::string out(Magic(kind));
    PutLittleEndian(out, stamp.sequence);
    // The conversion keeps the bit pattern, so a negative expiry survives the round trip; -1 is
    // stored as eight 0xff bytes.
    PutLittleEndian(out, static_cast<std::uint64_t>(stamp.expires));
    return out;
}

std::string RecordMessage(RecordKind kind, const ReleaseStamp& stamp, std::string_view content) {
    std::string message = StampBytes(kind, stamp);
    message.append(content);
    return message;
}

std::string EncodeRecord(RecordKind kind, const ReleaseStamp& stamp, std::string_view signature) {
    std::string record = StampBytes(kind, stamp);
    record.append(signature);
    return record;
}

std::optional<SignedRecord> DecodeRecord(RecordKind kind, std::string_view bytes) {
    // The size test comes first, so the fixed offsets used below are all in range.
    if (bytes.size() != kRecordBytes || bytes.substr(0, 8) != Magic(kind)) {
        return std::nullopt;
    }
    SignedRecord record;
    record.stamp.sequence = GetLittleEndian(bytes.substr(8, 8));
    record.stamp.expires = static_cast<std::int64_t>(GetLittleEndian(bytes.substr(16, 8)));
    record.signature = std::string(bytes.substr(kStampBytes));
    return record;
}

bool VerifyRecord(const PublicKey& key, RecordKind kind, const SignedRecord& record,
                  std::string_view content) {
    // The kind comes from the caller, not from the record, so a list's signature fails when
    // checked as a file's: the magic in the message differs.
    return Verify(key, RecordMessage(kind, record.stamp, content), record.signature);
}

} // namespace kt::update
