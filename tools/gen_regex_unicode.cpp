// Writes src/regex/unicode.inc: the Unicode tables the pattern engine needs (the general
// category of every code point and the members of the word class \w), read from the ICU
// library installed on the machine, and the block names patterns may use, read from the
// Blocks.txt of the same Unicode version (Debian's unicode-data package installs it). Run by
// hand when moving to a newer Unicode version:
//
//   g++ -std=c++20 -O2 tools/gen_regex_unicode.cpp -licuuc -o /tmp/gen_regex_unicode
//   /tmp/gen_regex_unicode /usr/share/unicode/Blocks.txt > src/regex/unicode.inc
//
// The output is committed; the build never runs this program.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Our category order; the engine's names follow the same order (kCategoryNames below).
struct Category {
    const char* name;
    UCharCategory icu;
};
const Category kCategories[] = {
    {"Lu", U_UPPERCASE_LETTER}, {"Ll", U_LOWERCASE_LETTER}, {"Lt", U_TITLECASE_LETTER},
    {"Lm", U_MODIFIER_LETTER}, {"Lo", U_OTHER_LETTER}, {"Mn", U_NON_SPACING_MARK},
    {"Mc", U_COMBINING_SPACING_MARK}, {"Me", U_ENCLOSING_MARK}, {"Nd", U_DECIMAL_DIGIT_NUMBER},
    {"Nl", U_LETTER_NUMBER}, {"No", U_OTHER_NUMBER}, {"Pc", U_CONNECTOR_PUNCTUATION},
    {"Pd", U_DASH_PUNCTUATION}, {"Ps", U_START_PUNCTUATION}, {"Pe", U_END_PUNCTUATION},
    {"Pi", U_INITIAL_PUNCTUATION}, {"Pf", U_FINAL_PUNCTUATION}, {"Po", U_OTHER_PUNCTUATION},
    {"Sm", U_MATH_SYMBOL}, {"Sc", U_CURRENCY_SYMBOL}, {"Sk", U_MODIFIER_SYMBOL},
    {"So", U_OTHER_SYMBOL}, {"Zs", U_SPACE_SEPARATOR}, {"Zl", U_LINE_SEPARATOR},
    {"Zp", U_PARAGRAPH_SEPARATOR}, {"Cc", U_CONTROL_CHAR}, {"Cf", U_FORMAT_CHAR},
    {"Cs", U_SURROGATE}, {"Co", U_PRIVATE_USE_CHAR}, {"Cn", U_UNASSIGNED},
};
constexpr int kCount = sizeof(kCategories) / sizeof(kCategories[0]);
constexpr UChar32 kMax = 0x10FFFF;

int category_of(UChar32 c) {
    auto icu = static_cast<UCharCategory>(u_charType(c));
    for (int i = 0; i < kCount; ++i) {
        if (kCategories[i].icu == icu) return i;
    }
    std::fprintf(stderr, "unknown category %d at U+%04X\n", static_cast<int>(icu), c);
    std::exit(1);
}

// Unicode Technical Standard 18's word class.
bool is_word(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) {
        return true;
    }
    int gc = u_charType(c);
    return gc == U_NON_SPACING_MARK || gc == U_COMBINING_SPACING_MARK || gc == U_ENCLOSING_MARK ||
           gc == U_DECIMAL_DIGIT_NUMBER || gc == U_CONNECTOR_PUNCTUATION;
}

struct BlockRange {
    std::string name;
    std::uint32_t first;
    std::uint32_t last;
};

// The block names XSD 1.0 lists, with its ranges: Unicode 3.1's blocks, spaces taken out of
// the names. Schemas written against that list must keep working whatever our Unicode version
// calls the block now (IsGreek, IsCombiningMarksforSymbols), and the names that stand for
// several ranges (IsPrivateUse, IsSpecials) keep every one of them.
const BlockRange kXsd10Blocks[] = {
    {"BasicLatin", 0x0000, 0x007F},
    {"Latin-1Supplement", 0x0080, 0x00FF},
    {"LatinExtended-A", 0x0100, 0x017F},
    {"LatinExtended-B", 0x0180, 0x024F},
    {"IPAExtensions", 0x0250, 0x02AF},
    {"SpacingModifierLetters", 0x02B0, 0x02FF},
    {"CombiningDiacriticalMarks", 0x0300, 0x036F},
    {"Greek", 0x0370, 0x03FF},
    {"Cyrillic", 0x0400, 0x04FF},
    {"Armenian", 0x0530, 0x058F},
    {"Hebrew", 0x0590, 0x05FF},
    {"Arabic", 0x0600, 0x06FF},
    {"Syriac", 0x0700, 0x074F},
    {"Thaana", 0x0780, 0x07BF},
    {"Devanagari", 0x0900, 0x097F},
    {"Bengali", 0x0980, 0x09FF},
    {"Gurmukhi", 0x0A00, 0x0A7F},
    {"Gujarati", 0x0A80, 0x0AFF},
    {"Oriya", 0x0B00, 0x0B7F},
    {"Tamil", 0x0B80, 0x0BFF},
    {"Telugu", 0x0C00, 0x0C7F},
    {"Kannada", 0x0C80, 0x0CFF},
    {"Malayalam", 0x0D00, 0x0D7F},
    {"Sinhala", 0x0D80, 0x0DFF},
    {"Thai", 0x0E00, 0x0E7F},
    {"Lao", 0x0E80, 0x0EFF},
    {"Tibetan", 0x0F00, 0x0FFF},
    {"Myanmar", 0x1000, 0x109F},
    {"Georgian", 0x10A0, 0x10FF},
    {"HangulJamo", 0x1100, 0x11FF},
    {"Ethiopic", 0x1200, 0x137F},
    {"Cherokee", 0x13A0, 0x13FF},
    {"UnifiedCanadianAboriginalSyllabics", 0x1400, 0x167F},
    {"Ogham", 0x1680, 0x169F},
    {"Runic", 0x16A0, 0x16FF},
    {"Khmer", 0x1780, 0x17FF},
    {"Mongolian", 0x1800, 0x18AF},
    {"LatinExtendedAdditional", 0x1E00, 0x1EFF},
    {"GreekExtended", 0x1F00, 0x1FFF},
    {"GeneralPunctuation", 0x2000, 0x206F},
    {"SuperscriptsandSubscripts", 0x2070, 0x209F},
    {"CurrencySymbols", 0x20A0, 0x20CF},
    {"CombiningMarksforSymbols", 0x20D0, 0x20FF},
    {"LetterlikeSymbols", 0x2100, 0x214F},
    {"NumberForms", 0x2150, 0x218F},
    {"Arrows", 0x2190, 0x21FF},
    {"MathematicalOperators", 0x2200, 0x22FF},
    {"MiscellaneousTechnical", 0x2300, 0x23FF},
    {"ControlPictures", 0x2400, 0x243F},
    {"OpticalCharacterRecognition", 0x2440, 0x245F},
    {"EnclosedAlphanumerics", 0x2460, 0x24FF},
    {"BoxDrawing", 0x2500, 0x257F},
    {"BlockElements", 0x2580, 0x259F},
    {"GeometricShapes", 0x25A0, 0x25FF},
    {"MiscellaneousSymbols", 0x2600, 0x26FF},
    {"Dingbats", 0x2700, 0x27BF},
    {"BraillePatterns", 0x2800, 0x28FF},
    {"CJKRadicalsSupplement", 0x2E80, 0x2EFF},
    {"KangxiRadicals", 0x2F00, 0x2FDF},
    {"IdeographicDescriptionCharacters", 0x2FF0, 0x2FFF},
    {"CJKSymbolsandPunctuation", 0x3000, 0x303F},
    {"Hiragana", 0x3040, 0x309F},
    {"Katakana", 0x30A0, 0x30FF},
    {"Bopomofo", 0x3100, 0x312F},
    {"HangulCompatibilityJamo", 0x3130, 0x318F},
    {"Kanbun", 0x3190, 0x319F},
    {"BopomofoExtended", 0x31A0, 0x31BF},
    {"EnclosedCJKLettersandMonths", 0x3200, 0x32FF},
    {"CJKCompatibility", 0x3300, 0x33FF},
    {"CJKUnifiedIdeographsExtensionA", 0x3400, 0x4DB5},
    {"CJKUnifiedIdeographs", 0x4E00, 0x9FFF},
    {"YiSyllables", 0xA000, 0xA48F},
    {"YiRadicals", 0xA490, 0xA4CF},
    {"HangulSyllables", 0xAC00, 0xD7A3},
    {"HighSurrogates", 0xD800, 0xDB7F},
    {"HighPrivateUseSurrogates", 0xDB80, 0xDBFF},
    {"LowSurrogates", 0xDC00, 0xDFFF},
    {"PrivateUse", 0xE000, 0xF8FF},
    {"CJKCompatibilityIdeographs", 0xF900, 0xFAFF},
    {"AlphabeticPresentationForms", 0xFB00, 0xFB4F},
    {"ArabicPresentationForms-A", 0xFB50, 0xFDFF},
    {"CombiningHalfMarks", 0xFE20, 0xFE2F},
    {"CJKCompatibilityForms", 0xFE30, 0xFE4F},
    {"SmallFormVariants", 0xFE50, 0xFE6F},
    {"ArabicPresentationForms-B", 0xFE70, 0xFEFE},
    {"Specials", 0xFEFF, 0xFEFF},
    {"HalfwidthandFullwidthForms", 0xFF00, 0xFFEF},
    {"Specials", 0xFFF0, 0xFFFD},
    {"OldItalic", 0x10300, 0x1032F},
    {"Gothic", 0x10330, 0x1034F},
    {"Deseret", 0x10400, 0x1044F},
    {"ByzantineMusicalSymbols", 0x1D000, 0x1D0FF},
    {"MusicalSymbols", 0x1D100, 0x1D1FF},
    {"MathematicalAlphanumericSymbols", 0x1D400, 0x1D7FF},
    {"CJKUnifiedIdeographsExtensionB", 0x20000, 0x2A6D6},
    {"CJKCompatibilityIdeographsSupplement", 0x2F800, 0x2FA1F},
    {"Tags", 0xE0000, 0xE007F},
    {"PrivateUse", 0xF0000, 0xFFFFD},
    {"PrivateUse", 0x100000, 0x10FFFD},
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// The blocks of Blocks.txt ("0000..007F; Basic Latin"), names without their spaces as
// patterns write them. The file must be of the Unicode version ICU gives the categories, so
// that the tables agree with each other.
std::vector<BlockRange> read_blocks(const char* path, const UVersionInfo version) {
    std::ifstream in(path);
    if (!in) fail(std::string("cannot read ") + path);
    char expected[32];
    std::snprintf(expected, sizeof expected, "# Blocks-%d.%d.%d.txt", version[0], version[1],
                  version[2]);
    std::string line;
    if (!std::getline(in, line) || line.rfind(expected, 0) != 0) {
        fail(std::string(path) + " is not " + (expected + 2));
    }
    std::vector<BlockRange> blocks;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::size_t dots = line.find("..");
        std::size_t semicolon = line.find(';');
        if (dots == std::string::npos || semicolon == std::string::npos) fail("bad line: " + line);
        BlockRange block;
        block.first = static_cast<std::uint32_t>(std::stoul(line.substr(0, dots), nullptr, 16));
        block.last = static_cast<std::uint32_t>(std::stoul(line.substr(dots + 2), nullptr, 16));
        for (char c : line.substr(semicolon + 1)) {
            if (c != ' ' && c != '\r') block.name += c;
        }
        blocks.push_back(block);
    }
    if (blocks.empty()) fail(std::string("no blocks in ") + path);
    return blocks;
}

// Every name with its ranges, sorted by name and then by code point, ranges of one name
// merged. A name in both lists keeps both readings: XSD 1.0's table ends some blocks where
// Unicode 3.1 had its last character then (IsHangulSyllables at D7A3), today's blocks run on.
std::vector<BlockRange> merged_blocks(std::vector<BlockRange> blocks) {
    for (const BlockRange& block : kXsd10Blocks) blocks.push_back(block);
    std::sort(blocks.begin(), blocks.end(), [](const BlockRange& a, const BlockRange& b) {
        return std::tie(a.name, a.first) < std::tie(b.name, b.first);
    });
    std::vector<BlockRange> merged;
    for (const BlockRange& block : blocks) {
        if (!merged.empty() && merged.back().name == block.name &&
            block.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, block.last);
        } else {
            merged.push_back(block);
        }
    }
    return merged;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: gen_regex_unicode path/to/Blocks.txt");
    UVersionInfo version;
    u_getUnicodeVersion(version);
    const std::vector<BlockRange> blocks = merged_blocks(read_blocks(argv[1], version));
    std::printf("// generated by tools/gen_regex_unicode.cpp; do not edit\n");
    std::printf("// Unicode %d.%d.%d (ICU %s)\n\n", version[0], version[1], version[2],
                U_ICU_VERSION);

    std::printf("inline constexpr std::string_view kCategoryNames[] = {\n   ");
    for (int i = 0; i < kCount; ++i) std::printf(" \"%s\",", kCategories[i].name);
    std::printf("\n};\n\n");

    // Runs of one category, covering every code point from 0 to 0x10FFFF in order.
    std::printf("inline constexpr CategoryRun kCategoryRuns[] = {\n");
    int column = 0;
    UChar32 start = 0;
    int current = category_of(0);
    auto emit_run = [&](UChar32 first, int cat) {
        std::printf("%s{0x%X, %d},", column == 0 ? "    " : " ", first, cat);
        if (++column == 6) {
            std::printf("\n");
            column = 0;
        }
    };
    for (UChar32 c = 1; c <= kMax; ++c) {
        int cat = category_of(c);
        if (cat != current) {
            emit_run(start, current);
            start = c;
            current = cat;
        }
    }
    emit_run(start, current);
    std::printf("%s};\n\n", column == 0 ? "" : "\n");

    std::printf("inline constexpr CodeRange kWordRanges[] = {\n");
    column = 0;
    bool in = false;
    UChar32 first = 0;
    for (UChar32 c = 0; c <= kMax + 1; ++c) {
        bool w = c <= kMax && is_word(c);
        if (w && !in) {
            first = c;
            in = true;
        } else if (!w && in) {
            std::printf("%s{0x%X, 0x%X},", column == 0 ? "    " : " ", first, c - 1);
            if (++column == 6) {
                std::printf("\n");
                column = 0;
            }
            in = false;
        }
    }
    std::printf("%s};\n\n", column == 0 ? "" : "\n");

    // Sorted by name, so that a name's ranges are found by a binary search.
    std::printf("inline constexpr BlockRange kBlockRanges[] = {\n");
    for (const BlockRange& block : blocks) {
        std::printf("    {\"Is%s\", 0x%X, 0x%X},\n", block.name.c_str(), block.first, block.last);
    }
    std::printf("};\n");
    return 0;
}
