/*
 * Converts validated values into Python objects: text, booleans, int, float, decimal.Decimal, the
 * datetime classes, bytes and nested lists. Any other kind becomes the value's text. Classes from
 * decimal and datetime are imported on first use into process-wide cells. Values the Python types
 * cannot hold exactly also fall back to their text: years outside 1 to 9999, dates with an offset,
 * seconds that are not whole microseconds, and durations of 999,999,999 days or more. Each path
 * calls the Python API, so callers hold the lock.
 */
#include "python/typed_values.hpp"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>
#include <variant>

#include "python/text.hpp"
#include "values/atomic_datetime.hpp"
#include "values/atomic_decimal.hpp"
#include "values/atomic_duration.hpp"
#include "values/atomic_float.hpp"

namespace velmor::python {
namespace {

using atomic::i128;
using atomic::u128;

constexpr u128 kAtto = 1'000'000'000'000'000'000ULL;  // 10^18, the seconds unit of the values

// The classes are imported on first use and kept for the life of the process. The import may
// let another thread run and fill the cell first; its object then wins and ours is dropped.
PyObject* cell_class(PyObject*& cell, const char* module, const char* attribute) {
    // Fast path: once a cell is set it is returned with no import.
    if (cell != nullptr) return cell;
    Ref imported = Ref::steal(PyImport_ImportModule(module));
    if (!imported) return nullptr;
    Ref found = Ref::steal(PyObject_GetAttrString(imported.get(), attribute));
    if (!found) return nullptr;
    if (!PyType_Check(found.get())) {
        PyErr_Format(PyExc_TypeError, "%s.%s is not a class", module, attribute);
        return nullptr;
    }
    // If another thread filled the cell during the import, its object is kept and found drops
    // ours.
    if (cell == nullptr) cell = found.release();
    return cell;
}

// Each cell owns one reference that is never released, so returned pointers are borrowed.
PyObject* g_decimal = nullptr;
PyObject* g_datetime = nullptr;
PyObject* g_date = nullptr;
PyObject* g_time = nullptr;
PyObject* g_timedelta = nullptr;
PyObject* g_timezone = nullptr;
PyObject* g_utc = nullptr;

// Caches timezone.utc in the same way as cell_class, as a borrowed pointer.
PyObject* utc() {
    if (g_utc != nullptr) return g_utc;
    PyObject* timezone = cell_class(g_timezone, "datetime", "timezone");
    if (timezone == nullptr) return nullptr;
    Ref found = Ref::steal(PyObject_GetAttrString(timezone, "utc"));
    if (!found) return nullptr;
    if (g_utc == nullptr) g_utc = found.release();
    return g_utc;
}

std::string text_of(const values::Value& value) { return value.text(); }

PyObject* fallback(const values::Value& value) { return new_text(text_of(value)); }

PyObject* int128(i128 value) {
    // Anything that fits a long long goes straight across; only wider values take the text route.
    if (value >= INT64_MIN && value <= INT64_MAX) return PyLong_FromLongLong(static_cast<long long>(value));
    // Exact over the whole range: the decimal text, which PyLong reads without a width limit.
    const bool negative = value < 0;
    // The negation is done in unsigned arithmetic, so the most negative i128 wraps to 2^127
    // instead of overflowing.
    u128 magnitude = negative ? u128(0) - static_cast<u128>(value) : static_cast<u128>(value);
    // A u128 has at most 39 digits; with the sign and the terminator that is 41, within the 48
    // bytes.
    char digits[48];
    char* end = digits + sizeof(digits) - 1;
    *end = '\0';
    char* p = end;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    return PyLong_FromString(p, nullptr, 10);
}

// |x| with trailing decimal zeros stripped (at most 18), as digits and exponent.
std::pair<u128, std::int32_t> normalise(i128 x) {
    // The sign is dropped. For example, 1.5 s is 1'500'000'000'000'000'000 atto; 17 zeros are
    // stripped, giving d = 15, k = 17 and exponent -(18 - 17) = -1, which is 15e-1.
    u128 d = x < 0 ? u128(0) - static_cast<u128>(x) : static_cast<u128>(x);
    if (d == 0) return {0, 0};
    int k = 0;
    while (k < 18 && d % 10 == 0) {
        d /= 10;
        ++k;
    }
    return {d, -(18 - k)};
}

PyObject* float_value(float value) {
    // NaN and the infinities widen exactly, so they skip the text step.
    if (!std::isfinite(value)) return PyFloat_FromDouble(static_cast<double>(value));
    // The shortest text of the 32-bit value, read as a double: 0.1f becomes 0.1, not its widening.
    std::string text;
    atomic::write_text(text, atomic::Float{value});
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // If the text does not parse fully, plain widening is used instead.
    if (error != std::errc() || end != text.data() + text.size()) parsed = static_cast<double>(value);
    return PyFloat_FromDouble(parsed);
}

PyObject* decimal_value(const atomic::Decimal& value) {
    // Built from the decimal text, so the Decimal keeps every digit and the exponent.
    PyObject* decimal = cell_class(g_decimal, "decimal", "Decimal");
    if (decimal == nullptr) return nullptr;
    std::string text;
    atomic::write_decimal(text, value.negative, value.digits, value.exponent);
    Ref argument = Ref::steal(new_text(text));
    if (!argument) return nullptr;
    return PyObject_CallOneArg(decimal, argument.get());
}

// x is in attoseconds. Days, hours and minutes all truncate toward zero, and the seconds keep x's
// sign, so every field shares it and timedelta sums them exactly. For example, x = -90.5 s: days
// 0; r = -30.5 s, giving (30, 500000) negated; w = -90, so hours 0 and minutes -1. Then -60 - 30 -
// 0.5 = -90.5 s.
PyObject* day_time_duration(const values::Value& whole, i128 x) {
    const i128 day = static_cast<i128>(86'400) * static_cast<i128>(kAtto);
    const i128 days = x / day;
    // Day counts at or beyond ±999,999,999 fall back to text before any other work.
    if (days >= 999'999'999 || days <= -999'999'999) return fallback(whole);
    const i128 r = x % (static_cast<i128>(60) * static_cast<i128>(kAtto));
    const auto [d, e] = normalise(r);
    const auto micros = whole_micros(d, e);
    // A remainder finer than a microsecond cannot be held exactly, so the value stays text.
    if (!micros) return fallback(whole);
    const long sign = r < 0 ? -1 : 1;
    const i128 w = x / static_cast<i128>(kAtto);
    const i128 hours = (w % 86'400) / 3'600;
    const i128 minutes = (w % 3'600) / 60;
    PyObject* timedelta = cell_class(g_timedelta, "datetime", "timedelta");
    if (timedelta == nullptr) return nullptr;
    Ref kwargs = Ref::steal(Py_BuildValue("{s:L,s:L,s:L,s:l,s:l}", "days", static_cast<long long>(days), "hours",
                                          static_cast<long long>(hours), "minutes",
                                          static_cast<long long>(minutes), "seconds",
                                          sign * static_cast<long>(micros->first), "microseconds",
                                          sign * static_cast<long>(micros->second)));
    if (!kwargs) return nullptr;
    Ref no_args = Ref::steal(PyTuple_New(0));
    if (!no_args) return nullptr;
    return PyObject_Call(timedelta, no_args.get(), kwargs.get());
}

PyObject* optional_tz(const atomic::Timezone& timezone) {
    // No timezone gives None, making a naive object.
    if (!timezone) return Py_NewRef(Py_None);
    return tzinfo(*timezone);
}

PyObject* date_time(const values::Value& whole, const atomic::DateTime& v) {
    // Years outside 1 to 9999, the datetime module's range, stay text.
    if (v.year < 1 || v.year > 9999) return fallback(whole);
    const auto [d, e] = normalise(static_cast<i128>(v.seconds));
    const auto micros = whole_micros(d, e);
    if (!micros) return fallback(whole);
    PyObject* datetime = cell_class(g_datetime, "datetime", "datetime");
    if (datetime == nullptr) return nullptr;
    Ref tz = Ref::steal(optional_tz(v.timezone));
    if (!tz) return nullptr;
    // The format is year, month, day, hour, minute, whole seconds, microseconds and tzinfo.
    return PyObject_CallFunction(datetime, "LiiiiIIO", static_cast<long long>(v.year), int(v.month), int(v.day),
                                 int(v.hour), int(v.minute), micros->first, micros->second, tz.get());
}

PyObject* time_value(const values::Value& whole, const atomic::Time& v) {
    // Seconds must resolve to whole microseconds, as for datetime.
    const auto [d, e] = normalise(static_cast<i128>(v.seconds));
    const auto micros = whole_micros(d, e);
    if (!micros) return fallback(whole);
    PyObject* time = cell_class(g_time, "datetime", "time");
    if (time == nullptr) return nullptr;
    Ref tz = Ref::steal(optional_tz(v.timezone));
    if (!tz) return nullptr;
    return PyObject_CallFunction(time, "iiIIO", int(v.hour), int(v.minute), micros->first, micros->second,
                                 tz.get());
}

PyObject* date_value(const values::Value& whole, const atomic::Date& v) {
    // A date cannot carry a timezone in Python, so one with an offset stays text.
    if (v.year < 1 || v.year > 9999 || v.timezone) return fallback(whole);
    PyObject* date = cell_class(g_date, "datetime", "date");
    if (date == nullptr) return nullptr;
    return PyObject_CallFunction(date, "Lii", static_cast<long long>(v.year), int(v.month), int(v.day));
}

PyObject* bytes_value(const values::Bytes& bytes) {
    // The bytes are copied into a new bytes object.
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<Py_ssize_t>(bytes.size()));
}

}  // namespace

// Reads digits × 10^exponent seconds as whole seconds and microseconds. For example, 15 and -1
// give shift 5, total 1,500,000 and the pair (1, 500000). 1 and -7 give a divisor of 10 with
// remainder 1, so nullopt (0.1 µs). Overflow while scaling also gives nullopt.
std::optional<std::pair<std::uint32_t, std::uint32_t>> whole_micros(u128 digits, std::int32_t exponent) {
    // Zero is zero at any exponent; without this the scaling loop below would run once per
    // unit of a huge exponent.
    if (digits == 0) return std::pair<std::uint32_t, std::uint32_t>{0, 0};
    const std::int64_t shift = static_cast<std::int64_t>(exponent) + 6;
    u128 total = digits;
    if (shift >= 0) {
        for (std::int64_t i = 0; i < shift; ++i) {
            if (total > (~u128(0)) / 10) return std::nullopt;
            total *= 10;
        }
    } else {
        u128 divisor = 1;
        for (std::int64_t i = 0; i < -shift; ++i) {
            if (divisor > (~u128(0)) / 10) return std::nullopt;
            divisor *= 10;
        }
        if (total % divisor != 0) return std::nullopt;
        total /= divisor;
    }
    // The whole seconds must fit a uint32.
    if (total >= (u128(1) << 32) * 1'000'000) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(total / 1'000'000), static_cast<std::uint32_t>(total % 1'000'000)};
}

// The offset is in minutes, the fifth positional argument of timedelta. A zero offset returns the
// shared timezone.utc as a new reference; for example, -300 gives
// timezone(timedelta(minutes=-300)).
PyObject* tzinfo(std::int16_t offset) {
    if (offset == 0) {
        PyObject* zone = utc();
        return zone == nullptr ? nullptr : Py_NewRef(zone);
    }
    PyObject* timedelta = cell_class(g_timedelta, "datetime", "timedelta");
    if (timedelta == nullptr) return nullptr;
    PyObject* timezone = cell_class(g_timezone, "datetime", "timezone");
    if (timezone == nullptr) return nullptr;
    Ref delta = Ref::steal(PyObject_CallFunction(timedelta, "iiiii", 0, 0, 0, 0, int(offset)));
    if (!delta) return nullptr;
    return PyObject_CallOneArg(timezone, delta.get());
}

PyObject* value_to_py(const values::Value& value) {
    using V = values::Value;
    switch (value.kind()) {
    // Each case reads the alternative that matches kind(), dereferencing get_if without a null
    // check.
    case V::Kind::String: return new_text(value.get_if<V::String>()->text);
    case V::Kind::Boolean: return PyBool_FromLong(value.get_if<V::Boolean>()->value);
    case V::Kind::Decimal: return decimal_value(*value.get_if<atomic::Decimal>());
    case V::Kind::Integer: return int128(value.get_if<V::Integer>()->value);
    case V::Kind::Float: return float_value(value.get_if<atomic::Float>()->value);
    case V::Kind::Double: return PyFloat_FromDouble(value.get_if<atomic::Double>()->value);
    case V::Kind::DayTimeDuration: return day_time_duration(value, value.get_if<atomic::DayTimeDuration>()->seconds);
    case V::Kind::DateTime: return date_time(value, *value.get_if<atomic::DateTime>());
    case V::Kind::Time: return time_value(value, *value.get_if<atomic::Time>());
    case V::Kind::Date: return date_value(value, *value.get_if<atomic::Date>());
    case V::Kind::HexBinary: return bytes_value(value.get_if<V::HexBinary>()->bytes);
    case V::Kind::Base64Binary: return bytes_value(value.get_if<V::Base64Binary>()->bytes);
    case V::Kind::AnyUri: return new_text(value.get_if<V::AnyUri>()->text);
    // A QName with a namespace becomes "{namespace}local"; without one, just the local part.
    case V::Kind::QName: {
        const V::QName& name = *value.get_if<V::QName>();
        if (!name.namespace_) return new_text(name.local);
        return new_text("{" + *name.namespace_ + "}" + name.local);
    }
    case V::Kind::List: {
        // Lists nest only as deep as list and union types do, which the validator caps.
        const V::List& list = *value.get_if<V::List>();
        // Items are converted in order by recursion; a failure drops the partial list.
        Ref out = Ref::steal(PyList_New(0));
        if (!out) return nullptr;
        for (const V& item : list.items) {
            Ref converted = Ref::steal(value_to_py(item));
            if (!converted || PyList_Append(out.get(), converted.get()) < 0) return nullptr;
        }
        return out.release();
    }
    // Every kind not listed above becomes its text.
    default: return fallback(value);
    }
}

}  // namespace velmor::python
