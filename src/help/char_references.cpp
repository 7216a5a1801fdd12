/*
 * Decodes "&...;" references in one left-to-right scan. For each "&", the text up to the next ";"
 * goes either to the numeric path or to a name table. The table is built on first use from the
 * HTML names, with the look-alikes then laid over them. The numeric path reads the digits, maps
 * 0x80 to 0x9F through the Windows-1252 array and takes other values as code points. An empty
 * result from either path means "not a reference": the "&" is then copied as it stands and the
 * scan goes on behind it, so malformed input never stops the decoding.
 */
#include "char_references.h"

#include <QHash>

namespace vd {

namespace {

// A row of either table below. The name is the text between "&" and ";", and its case counts:
// "Dagger" and "dagger" are separate rows with different characters.
struct Entity {
    const char* name;
    char32_t code;
};

// HTML 4 names (less alefsym, dArr, frasl, hArr, image, lArr, lang, rArr, rang, real, uArr and
// weierp) plus apos, with their Unicode characters.
constexpr Entity kEntities[] = {
    {"quot", 34},     {"amp", 38},      {"apos", 39},     {"lt", 60},        {"gt", 62},
    {"nbsp", 160},    {"iexcl", 161},   {"cent", 162},    {"pound", 163},    {"curren", 164},
    {"yen", 165},     {"brvbar", 166},  {"sect", 167},    {"uml", 168},      {"copy", 169},
    {"ordf", 170},    {"laquo", 171},   {"not", 172},     {"shy", 173},      {"reg", 174},
    {"macr", 175},    {"deg", 176},     {"plusmn", 177},  {"sup2", 178},     {"sup3", 179},
    {"acute", 180},   {"micro", 181},   {"para", 182},    {"middot", 183},   {"cedil", 184},
    {"sup1", 185},    {"ordm", 186},    {"raquo", 187},   {"frac14", 188},   {"frac12", 189},
    {"frac34", 190},  {"iquest", 191},  {"Agrave", 192},  {"Aacute", 193},   {"Acirc", 194},
    {"Atilde", 195},  {"Auml", 196},    {"Aring", 197},   {"AElig", 198},    {"Ccedil", 199},
    {"Egrave", 200},  {"Eacute", 201},  {"Ecirc", 202},   {"Euml", 203},     {"Igrave", 204},
    {"Iacute", 205},  {"Icirc", 206},   {"Iuml", 207},    {"ETH", 208},      {"Ntilde", 209},
    {"Ograve", 210},  {"Oacute", 211},  {"Ocirc", 212},   {"Otilde", 213},   {"Ouml", 214},
    {"times", 215},   {"Oslash", 216},  {"Ugrave", 217},  {"Uacute", 218},   {"Ucirc", 219},
    {"Uuml", 220},    {"Yacute", 221},  {"THORN", 222},   {"szlig", 223},    {"agrave", 224},
    {"aacute", 225},  {"acirc", 226},   {"atilde", 227},  {"auml", 228},     {"aring", 229},
    {"aelig", 230},   {"ccedil", 231},  {"egrave", 232},  {"eacute", 233},   {"ecirc", 234},
    {"euml", 235},    {"igrave", 236},  {"iacute", 237},  {"icirc", 238},    {"iuml", 239},
    {"eth", 240},     {"ntilde", 241},  {"ograve", 242},  {"oacute", 243},   {"ocirc", 244},
    {"otilde", 245},  {"ouml", 246},    {"divide", 247},  {"oslash", 248},   {"ugrave", 249},
    {"uacute", 250},  {"ucirc", 251},   {"uuml", 252},    {"yacute", 253},   {"thorn", 254},
    {"yuml", 255},    {"OElig", 338},   {"oelig", 339},   {"Scaron", 352},   {"scaron", 353},
    {"Yuml", 376},    {"fnof", 402},    {"circ", 710},    {"tilde", 732},    {"Alpha", 913},
    {"Beta", 914},    {"Gamma", 915},   {"Delta", 916},   {"Epsilon", 917},  {"Zeta", 918},
    {"Eta", 919},     {"Theta", 920},   {"Iota", 921},    {"Kappa", 922},    {"Lambda", 923},
    {"Mu", 924},      {"Nu", 925},      {"Xi", 926},      {"Omicron", 927},  {"Pi", 928},
    {"Rho", 929},     {"Sigma", 931},   {"Tau", 932},     {"Upsilon", 933},  {"Phi", 934},
    {"Chi", 935},     {"Psi", 936},     {"Omega", 937},   {"alpha", 945},    {"beta", 946},
    {"gamma", 947},   {"delta", 948},   {"epsilon", 949}, {"zeta", 950},     {"eta", 951},
    {"theta", 952},   {"iota", 953},    {"kappa", 954},   {"lambda", 955},   {"mu", 956},
    {"nu", 957},      {"xi", 958},      {"omicron", 959}, {"pi", 960},       {"rho", 961},
    {"sigmaf", 962},  {"sigma", 963},   {"tau", 964},     {"upsilon", 965},  {"phi", 966},
    {"chi", 967},     {"psi", 968},     {"omega", 969},   {"thetasym", 977}, {"upsih", 978},
    {"piv", 982},     {"ensp", 8194},   {"emsp", 8195},   {"thinsp", 8201},  {"zwnj", 8204},
    {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},    {"ndash", 8211},   {"mdash", 8212},
    {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},  {"ldquo", 8220},   {"rdquo", 8221},
    {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225}, {"bull", 8226},    {"hellip", 8230},
    {"permil", 8240}, {"prime", 8242},  {"Prime", 8243},  {"lsaquo", 8249},  {"rsaquo", 8250},
    {"oline", 8254},  {"euro", 8364},   {"trade", 8482},  {"larr", 8592},    {"uarr", 8593},
    {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},   {"crarr", 8629},   {"forall", 8704},
    {"part", 8706},   {"exist", 8707},  {"empty", 8709},  {"nabla", 8711},   {"isin", 8712},
    {"notin", 8713},  {"ni", 8715},     {"prod", 8719},   {"sum", 8721},     {"minus", 8722},
    {"lowast", 8727}, {"radic", 8730},  {"prop", 8733},   {"infin", 8734},   {"ang", 8736},
    {"and", 8743},    {"or", 8744},     {"cap", 8745},    {"cup", 8746},     {"int", 8747},
    {"there4", 8756}, {"sim", 8764},    {"cong", 8773},   {"asymp", 8776},   {"ne", 8800},
    {"equiv", 8801},  {"le", 8804},     {"ge", 8805},     {"sub", 8834},     {"sup", 8835},
    {"nsub", 8836},   {"sube", 8838},   {"supe", 8839},   {"oplus", 8853},   {"otimes", 8855},
    {"perp", 8869},   {"sdot", 8901},   {"lceil", 8968},  {"rceil", 8969},   {"lfloor", 8970},
    {"rfloor", 8971}, {"loz", 9674},    {"spades", 9824}, {"clubs", 9827},   {"hearts", 9829},
    {"diams", 9830},
};

// Look-alikes that stand in for named characters Windows-1252 lacks.
constexpr Entity kSubstitutions[] = {
    {"nbsp", ' '},    {"ensp", ' '},   {"emsp", ' '},   {"thinsp", ' '},  {"zwnj", ' '},
    {"zwj", ' '},     {"empty", 0xD8}, {"minus", '-'},  {"lowast", '*'},  {"radic", 'v'},
    {"infin", '8'},   {"cap", 'n'},    {"sim", '~'},    {"asymp", 0x2DC}, {"equiv", '='},
    {"le", '='},      {"ge", '='},     {"sdot", 0xB7},  {"Gamma", 'G'},   {"Theta", 'T'},
    {"Sigma", 'S'},   {"Phi", 'F'},    {"Omega", 'O'},  {"alpha", 'a'},   {"delta", 'd'},
    {"epsilon", 'e'}, {"pi", 'p'},     {"sigma", 's'},  {"tau", 't'},     {"phi", 'f'},
    {"beta", 0xDF},   {"mu", 0xB5},    {"prime", '\''}, {"Prime", '"'},
};

// Unicode characters of the Windows-1252 codes 0x80 to 0x9F; 0 where the code is undefined (those
// codes stand for themselves, as the system's conversion does).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Tells whether a Unicode character exists in Windows-1252, at whatever code. ASCII and 0xA0 to
// 0xFF have the same number in both sets; the rest must appear in the array, as 8364 (0x20AC) does
// and 945 does not. The values 0x80 to 0x9F give false here, because c is a Unicode number and not
// a Windows-1252 code.
bool InWindows1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    for (char16_t h : kCp1252High)
        if (h != 0 && h == c)
            return true;
    return false;
}

// Built once, on the first call, and shared from then on. Since the same object is returned each
// time, an iterator from one call may be compared with the end from another, as the decoder does.
const QHash<QString, char32_t>& NamedCharacters() {
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        for (const auto& e : kEntities)
            t.insert(QString::fromLatin1(e.name), InWindows1252(e.code) ? e.code : U'?');
        // This loop must come second, because insert replaces the value of a name already present.
        // "alpha" (945) is first stored as "?" and then becomes "a"; "nbsp" (160) passes the
        // Windows-1252 test but still ends as a plain space. In the other order the substitutions
        // would be lost.
        for (const auto& s : kSubstitutions)
            t.insert(QString::fromLatin1(s.name), s.code);
        return t;
    }();
    return table;
}

// Surrogate values and numbers above 0x10FFFF are no characters of their own, so they give U+FFFD
// rather than a broken string. The result is never empty, which matters because the decoder reads
// an empty text as "no reference". A character above 0xFFFF comes back as two QChars.
QString FromCodePoint(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return QString(QChar(QChar::ReplacementCharacter));
    return QString::fromUcs4(&c, 1);
}

// The value of a run of digits in the given base; false when it is empty or holds another
// character. A reference body has at most 9 characters, so the value cannot overflow.
bool ReadDigits(QStringView digits, int base, char32_t& value) {
    // This makes "&#;" and "&#x;" fail, so both stay in the text as typed.
    if (digits.isEmpty())
        return false;
    // The caller's value is overwritten from here on, even if a later character makes the function
    // return false; it holds a result only when true is returned.
    value = 0;
    for (QChar ch : digits) {
        const char16_t c = ch.unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        // Letters are converted whatever the base, so this test is what keeps them out of decimal
        // numbers: in "#1f" the "f" gives 15, which is not below 10, and the whole reference is
        // refused.
        if (d < 0 || d >= base)
            return false;
        // For "x41" in base 16 the value goes 4, then 4 * 16 + 1 = 65. The longest bodies leave
        // room for 8 decimal digits (99999999) or 7 hexadecimal ones (0xFFFFFFF), both well within
        // 32 bits.
        value = value * base + static_cast<char32_t>(d);
    }
    return true;
}

// The character of a numeric reference body ("#65", "#x41"), or an empty text when it is none.
QString NumericReference(QStringView body) {
    // The body must start with "#", which is skipped without being checked; the decoder has tested
    // it. Zero is refused like a malformed number, so "&#0;" puts no null character into the text.
    char32_t n = 0;
    const bool hex = body.size() >= 2 && (body[1] == u'x' || body[1] == u'X');
    if (!ReadDigits(body.mid(hex ? 2 : 1), hex ? 16 : 10, n) || n == 0)
        return {};
    // Numbers in this range are taken as Windows-1252 codes: 128 picks entry 0 and gives U+20AC.
    // Where the entry is 0, as for 129, the number falls through and is used as the code point
    // itself.
    if (n >= 0x80 && n <= 0x9F && kCp1252High[n - 0x80] != 0)
        return QString(QChar(kCp1252High[n - 0x80]));
    return FromCodePoint(n);
}

} // namespace

QString DecodeCharacterReferences(const QString& text) {
    if (!text.contains(u'&'))
        return text;
    // The longest name in the table, "thetasym", has 8 characters, so the limit shuts out no known
    // name. Raising it also means checking the overflow bound in ReadDigits.
    constexpr qsizetype kMaxBody = 9;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        // Without a later ";" indexOf gives -1, the body length turns negative and the test below
        // fails, so the "&" is kept.
        const qsizetype semi = text.indexOf(u';', i + 1);
        const qsizetype bodyLength = semi - i - 1;
        if (semi > 0 && bodyLength >= 1 && bodyLength <= kMaxBody) {
            const QStringView body = QStringView(text).mid(i + 1, bodyLength);
            QString decoded;
            if (body[0] == u'#') {
                decoded = NumericReference(body);
            } else {
                const auto it = NamedCharacters().constFind(body.toString());
                if (it != NamedCharacters().constEnd())
                    decoded = FromCodePoint(it.value());
            }
            // The scan resumes behind the ";" and does not look at the decoded text again:
            // "&amp;lt;" gives "&lt;", not "<".
            if (!decoded.isEmpty()) {
                out += decoded;
                i = semi + 1;
                continue;
            }
        }
        // Only the "&" is consumed, not the text up to the ";", so that a real reference inside it
        // still gets its turn. In "a & b &lt; c" the first body is " b &lt", which is no known
        // name; the scan moves on one character and later decodes "&lt;".
        out += u'&';
        ++i;
    }
    return out;
}

} // namespace vd
