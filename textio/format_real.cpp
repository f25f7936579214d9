#include "runtime/arithmetic.h"
#include "textio/power_of_ten.h"
#include "textio/real_output.h"

namespace tolve {

namespace {

constexpr int16_t MaxDigits = 18;
constexpr int16_t FixedNotationLimit = 36;  // decimal exponent from which fixed notation gives way
constexpr Extended TenToThe18 = Extended::FromFields(0x403A, 0xDE0B6B3A76400000ull);

// Up to 18 significant digits, most significant first; a digit read past
// the end is 0.
struct DigitString {
    char digits[MaxDigits];
    int16_t count;
    int16_t exponent;  // the power of ten of the first digit

    char At(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
};

class TextBuilder {
public:
    explicit TextBuilder(RealText& text) : text_(text) { text_.length = 0; }
    void Put(char c) {
        if (text_.length < RealTextCapacity) {
            text_.chars[text_.length++] = c;
        }
    }
    void Put(const char* s) {
        while (*s != '\0') {
            Put(*s++);
        }
    }

private:
    RealText& text_;
};

// e * 19728 / 65536 rounded toward minus infinity: the high 16 bits of the
// signed 32-bit product.
int16_t EstimateDecimalExponent(int32_t binaryExponent) {
    const int32_t product = binaryExponent * 19728;
    return static_cast<int16_t>(product >> 16);
}

// The magnitude as an 18-digit integer and the power of ten of its first digit.
DigitString EighteenDigits(Extended magnitude) {
    const int32_t e = int32_t{magnitude.ExponentField()} - ExponentBias;
    const int16_t e0 = EstimateDecimalExponent(e);
    DigitString s{};
    Extended y = ScaleByPowerOfTen(magnitude, static_cast<int16_t>(17 - e0));
    y = RoundToInteger(y);
    if (GreaterOrEqual(y, TenToThe18)) {
        y = Divide(y, Ten);
        s.exponent = static_cast<int16_t>(e0 + 1);
    } else {
        s.exponent = e0;
    }
    y = RoundToInteger(y);
    int64_t n = ToInt64(y);
    for (int i = MaxDigits - 1; i >= 0; --i) {
        s.digits[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    s.count = MaxDigits;
    return s;
}

// Keeps the first `keep` digits, rounding half up on the digit that follows.
void RoundDigits(DigitString& s, int16_t keep) {
    if (keep < 0) {
        s.count = 0;
        return;
    }
    if (keep >= MaxDigits) {
        return;
    }
    const char next = s.At(keep);
    s.count = keep;
    if (next < '5') {
        return;
    }
    for (int i = keep - 1; i >= 0; --i) {
        if (s.digits[i] != '9') {
            ++s.digits[i];
            return;
        }
        s.count = static_cast<int16_t>(i);
    }
    s.digits[0] = '1';
    s.count = 1;
    ++s.exponent;
}

void PutFixed(TextBuilder& out, bool negative, const DigitString& s, int16_t decimals) {
    if (negative) {
        out.Put('-');
    }
    int next = 0;
    if (s.exponent < 0) {
        out.Put('0');
    } else {
        for (; next <= s.exponent; ++next) {
            out.Put(s.At(next));
        }
    }
    if (decimals > 0) {
        out.Put('.');
        int written = 0;
        if (s.exponent < 0) {
            const int zeros = -s.exponent - 1 < decimals ? -s.exponent - 1 : decimals;
            for (; written < zeros; ++written) {
                out.Put('0');
            }
        }
        for (; written < decimals; ++written, ++next) {
            out.Put(s.At(next));
        }
    }
}

void PutScientific(TextBuilder& out, bool negative, const DigitString& s, int16_t significantDigits) {
    out.Put(negative ? '-' : ' ');
    out.Put(s.At(0));
    if (significantDigits > 1) {
        out.Put('.');
        for (int i = 1; i < significantDigits; ++i) {
            out.Put(s.At(i));
        }
    }
    out.Put('E');
    out.Put(s.exponent >= 0 ? '+' : '-');
    int magnitude = s.exponent >= 0 ? s.exponent : -s.exponent;
    char exponent[4];
    for (int i = 3; i >= 0; --i) {
        exponent[i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    for (char c : exponent) {
        out.Put(c);
    }
}

void Format(Extended value, int16_t decimals, TextBuilder& out) {
    if (decimals > MaxDigits) {
        decimals = MaxDigits;
    }
    if (decimals < -MaxDigits) {
        decimals = -MaxDigits;
    }
    const bool negative = value.Sign();
    if (value.ExponentField() == MaxExponentField) {
        if (value.Significand() == IntegerBit) {
            out.Put(negative ? "-INF" : "INF");
        } else {
            out.Put("NAN");
        }
        return;
    }
    DigitString s{};
    if (value.ExponentField() != 0) {
        s = EighteenDigits(Magnitude(value));
        if (decimals >= 0 && s.exponent >= FixedNotationLimit) {
            decimals = -MaxDigits;
        }
        const int16_t keep = decimals >= 0 ? static_cast<int16_t>(decimals + s.exponent + 1)
                                           : static_cast<int16_t>(-decimals);
        RoundDigits(s, keep);
    }
    if (decimals >= 0) {
        PutFixed(out, negative, s, decimals);
    } else {
        PutScientific(out, negative, s, static_cast<int16_t>(-decimals));
    }
}

}  // namespace

RealText FormatReal(Extended value, int16_t decimals) {
    const uint16_t callersControlWord = StoreControlWord();
    LoadControlWord(controlword::Conversion);
    RealText text;
    TextBuilder out(text);
    Format(value, decimals, out);
    ClearExceptionFlags();
    LoadControlWord(callersControlWord);
    return text;
}

}  // namespace tolve
