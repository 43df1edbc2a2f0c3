// EUC-JP, ISO-2022-JP and Shift_JIS.
#include <optional>

#include "encoding/decoders.hpp"

namespace velmor::encoding::decoders {
namespace {

#include "encoding/tables_jis.inc"

// Single bytes 0xA1 to 0xDF, or 0x21 to 0x5F in ISO-2022-JP, map onto code points from here on, in
// order.
constexpr char32_t kHalfwidthKatakana = 0xFF61;

// Looks up a pointer in the kJis0208 index, giving 0 where there is no code point.
char32_t jis0208(std::size_t pointer) { return index_code_point(kJis0208, kJis0208First, pointer); }

}  // namespace

bool euc_jp(std::string_view in, std::string& out) {
    return decode_ascii_compatible(in, out, [](std::string_view rest, std::string& out) -> std::size_t {
        unsigned char lead = byte_at(rest, 0);
        // Accepts 0x8E for a katakana pair, 0x8F for a three-byte character, and 0xA1 to 0xFE for
        // a two-byte character.
        if (lead != 0x8E && lead != 0x8F && !in_range(lead, 0xA1, 0xFE)) return 0;
        if (rest.size() < 2) return 0;
        unsigned char trail = byte_at(rest, 1);
        if (lead == 0x8E) {
            if (!in_range(trail, 0xA1, 0xDF)) return 0;
            // 0x8E 0xA1 gives U+FF61, and 0x8E 0xDF gives U+FF9F.
            append_utf8(out, kHalfwidthKatakana - 0xA1 + trail);
            return 2;
        }
        // 0x8F shifts to JIS X 0212 for the two bytes that follow.
        bool jis0212 = lead == 0x8F;
        if (jis0212) {
            if (!in_range(trail, 0xA1, 0xFE) || rest.size() < 3) return 0;
            // The second and third bytes then act as lead and trail, so one pointer formula serves
            // both indexes.
            lead = trail;
            trail = byte_at(rest, 2);
        }
        if (!in_range(trail, 0xA1, 0xFE)) return 0;
        // There are 94 trail values per lead: A1 A1 gives pointer 0, and A2 A1 gives pointer 94.
        std::size_t pointer = (lead - 0xA1u) * 94 + (trail - 0xA1u);
        char32_t cp = jis0212 ? index_code_point(kJis0212, kJis0212First, pointer) : jis0208(pointer);
        if (cp == 0) return 0;
        append_utf8(out, cp);
        return jis0212 ? 3 : 2;
    });
}

bool iso_2022_jp(std::string_view in, std::string& out) {
    // Ascii, Roman and Katakana are single-byte sets chosen by escapes. LeadByte and TrailByte
    // read two-byte kJis0208 characters. EscapeStart and Escape read the two bytes after ESC.
    enum class State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
    State state = State::Ascii;
    // Holds the lead byte of a two-byte character, or, in Escape, the byte that followed ESC.
    unsigned char lead = 0;
    // Set by an escape sequence, cleared by any character: two escape sequences in a row are
    // an error, so that escapes cannot hide characters from a filter that ignores them.
    bool output = false;
    auto emit = [&](char32_t cp) {
        output = false;
        append_utf8(out, cp);
    };
    for (char c : in) {
        auto byte = static_cast<unsigned char>(c);
        switch (state) {
        case State::Ascii:
        case State::Roman:
            if (byte == 0x1B) {
                state = State::EscapeStart;
            } else if (byte > 0x7F || byte == 0x0E || byte == 0x0F) {
                return false;
            } else if (state == State::Roman && byte == 0x5C) {
                emit(0x00A5);
            } else if (state == State::Roman && byte == 0x7E) {
                emit(0x203E);
            } else {
                emit(byte);
            }
            break;
        case State::Katakana:
            if (byte == 0x1B) {
                state = State::EscapeStart;
            } else if (in_range(byte, 0x21, 0x5F)) {
                emit(kHalfwidthKatakana - 0x21 + byte);
            } else {
                return false;
            }
            break;
        case State::LeadByte:
            if (byte == 0x1B) {
                state = State::EscapeStart;
            } else if (in_range(byte, 0x21, 0x7E)) {
                // A lead byte already counts as a character, so output is cleared here. TrailByte
                // then appends directly, without emit.
                output = false;
                lead = byte;
                state = State::TrailByte;
            } else {
                return false;
            }
            break;
        case State::TrailByte: {
            // No escape may fall between the two bytes of a character.
            if (!in_range(byte, 0x21, 0x7E)) return false;
            char32_t cp = jis0208((lead - 0x21u) * 94 + (byte - 0x21u));
            if (cp == 0) return false;
            append_utf8(out, cp);
            state = State::LeadByte;
            break;
        }
        case State::EscapeStart:
            // After ESC only 0x24 or 0x28 may follow, and lead keeps that byte for the final one.
            if (byte != 0x24 && byte != 0x28) return false;
            lead = byte;
            state = State::Escape;
            break;
        case State::Escape: {
            std::optional<State> next;
            if (lead == 0x28 && byte == 0x42) next = State::Ascii;
            if (lead == 0x28 && byte == 0x4A) next = State::Roman;
            if (lead == 0x28 && byte == 0x49) next = State::Katakana;
            if (lead == 0x24 && (byte == 0x40 || byte == 0x42)) next = State::LeadByte;
            // Fails on an unrecognised final byte, or when no character came since the previous
            // escape.
            if (!next || output) return false;
            state = *next;
            output = true;
            break;
        }
        }
    }
    // Input may end in a character state, but not within a character or an escape sequence.
    return state != State::TrailByte && state != State::EscapeStart && state != State::Escape;
}

bool shift_jis(std::string_view in, std::string& out) {
    return decode_ascii_compatible(in, out, [](std::string_view rest, std::string& out) -> std::size_t {
        unsigned char lead = byte_at(rest, 0);
        // 0x80 alone decodes to U+0080, and 0xA1 to 0xDF alone decode to halfwidth katakana
        // starting at U+FF61.
        if (lead == 0x80) {
            append_utf8(out, 0x80);
            return 1;
        }
        if (in_range(lead, 0xA1, 0xDF)) {
            append_utf8(out, kHalfwidthKatakana - 0xA1 + lead);
            return 1;
        }
        // Two-byte leads are 0x81 to 0x9F and 0xE0 to 0xFC, and they need a trail after them.
        if (!in_range(lead, 0x81, 0x9F) && !in_range(lead, 0xE0, 0xFC)) return 0;
        if (rest.size() < 2) return 0;
        unsigned char trail = byte_at(rest, 1);
        if (!in_range(trail, 0x40, 0x7E) && !in_range(trail, 0x80, 0xFC)) return 0;
        // Trails skip 0x7F, giving 188 per lead, and leads skip 0xA0 to 0xDF: lead 0x9F is row 30,
        // and lead 0xE0 is row 31. So 81 40 gives pointer 0, and 81 80 gives pointer 63.
        std::size_t offset = trail < 0x7F ? 0x40 : 0x41;
        std::size_t lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
        std::size_t pointer = (lead - lead_offset) * 188 + (trail - offset);
        // Pointers 8836 to 10715 are the user-defined area, mapped to private use.
        char32_t cp = pointer >= 8836 && pointer <= 10715 ? char32_t(0xE000 - 8836 + pointer)
                                                          : jis0208(pointer);
        // In the user-defined area, pointer 8836 gives U+E000 and 10715 gives U+E757.
        if (cp == 0) return 0;
        append_utf8(out, cp);
        return 2;
    });
}

}  // namespace velmor::encoding::decoders
