/*
 * Turns a WQL query's text into a WqlQuery and tests objects against its conditions. WqlTokens
 * cuts the text into words, numbers, quoted text and symbols, and WqlReader pulls them one at a
 * time, holding the current token. The reader accepts only "SELECT list FROM class", optionally
 * followed by "WHERE" and conditions joined by AND, and throws InvalidQuery on anything else.
 * CheckPropertiesOf then holds the named properties against the class. Matches compares an
 * object's property with a condition's literal: as text when both are text, as numbers when both
 * read as numbers, and as text otherwise.
 */
#include "platform/api/WqlReader.h"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/api/WmiProviders.h"
#include "platform/host/Text.h"

namespace wmi {

RuntimeError InvalidQuery() { return {WBEM_E_INVALID_QUERY, "SWbemServicesEx", "Invalid query"}; }

namespace {

// --- WQL reader -------------------------------------------------------------------------
struct Token {
    enum class Kind { Word, Number, Text, Symbol, End };
    Kind kind = Kind::End;
    std::string text;
};

class WqlTokens {
public:
    explicit WqlTokens(const std::string& wql) : wql_(wql) {}

    Token Next() {
        while (pos_ < wql_.size() && std::isspace(static_cast<unsigned char>(wql_[pos_]))) ++pos_;
        // End is returned again on every later call, so the reader can look past the end of the
        // text without its own bounds checks.
        if (pos_ >= wql_.size()) return {Token::Kind::End, ""};
        const char c = wql_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return Word();
        // A '-' starts a number only when a digit follows it, so "-5" is one Number token while a
        // lone '-' falls through to Symbol.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && pos_ + 1 < wql_.size() && std::isdigit(static_cast<unsigned char>(wql_[pos_ + 1]))))
            return Number();
        if (c == '\'' || c == '"') return Quoted(c);
        return Symbol();
    }

private:
    bool IsWordChar(char c) const { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    Token Word() {
        const std::size_t start = pos_;
        while (pos_ < wql_.size() && IsWordChar(wql_[pos_])) ++pos_;
        return {Token::Kind::Word, wql_.substr(start, pos_ - start)};
    }

    Token Number() {
        // The first character (a digit or the '-') is taken unchecked; later ones may be digits or
        // dots, so "1.2.3" is read as one token and only NumberValue rejects it.
        const std::size_t start = pos_++;
        while (pos_ < wql_.size() && (std::isdigit(static_cast<unsigned char>(wql_[pos_])) || wql_[pos_] == '.'))
            ++pos_;
        // A number that runs into a letter or underscore, as in "12abc", is an error rather than a
        // Number followed by a Word.
        if (pos_ < wql_.size() && IsWordChar(wql_[pos_])) throw InvalidQuery();
        return {Token::Kind::Number, wql_.substr(start, pos_ - start)};
    }

    Token Quoted(char quote) {
        std::string text;
        for (++pos_; pos_ < wql_.size(); ++pos_) {
            char c = wql_[pos_];
            if (c == quote) {
                ++pos_;
                return {Token::Kind::Text, text};
            }
            // A backslash takes the next character as it is, so \' puts a quote into the text; a
            // backslash as the last character leaves the loop with the text unterminated.
            if (c == '\\') {
                if (++pos_ >= wql_.size()) break;
                c = wql_[pos_];
            }
            text += c;
        }
        // Reached only when the text ends before the closing quote.
        throw InvalidQuery();
    }

    Token Symbol() {
        static const char* const pairs[] = {"<>", "!=", "<=", ">="};
        // Two-character operators are tried first, so "<>" is not read as '<' then '>'; with fewer
        // than two characters left the compare cannot match.
        for (const char* pair : pairs)
            if (wql_.compare(pos_, 2, pair) == 0) {
                pos_ += 2;
                return {Token::Kind::Symbol, pair};
            }
        // Any other character becomes a one-character symbol, even one the grammar never accepts;
        // the reader rejects those.
        return {Token::Kind::Symbol, std::string(1, wql_[pos_++])};
    }

    // Held by reference: the string given to the constructor must outlive the tokenizer.
    const std::string& wql_;
    std::size_t pos_ = 0;
};

class WqlReader {
public:
    // Loads the first token, so current_ is always the token being looked at.
    explicit WqlReader(const std::string& wql) : tokens_(wql) { Advance(); }

    WqlQuery Read() {
        WqlQuery query;
        ExpectKeyword("SELECT");
        ReadSelectList(query);
        ExpectKeyword("FROM");
        query.className = ExpectWord();
        // After the class name the text either ends or goes on with WHERE; there is no OR and
        // there are no parentheses, so the AND chain becomes the conditions vector in order.
        if (current_.kind != Token::Kind::End) {
            ExpectKeyword("WHERE");
            do query.conditions.push_back(ReadCondition());
            while (AcceptKeyword("AND"));
        }
        // Tokens left after the last condition, as in "WHERE A = 1 B", make the query invalid.
        if (current_.kind != Token::Kind::End) throw InvalidQuery();
        return query;
    }

private:
    void Advance() { current_ = tokens_.Next(); }

    bool IsKeyword(const char* keyword) const {
        return current_.kind == Token::Kind::Word && platform::TextCompareEqual(current_.text, keyword);
    }

    bool AcceptKeyword(const char* keyword) {
        if (!IsKeyword(keyword)) return false;
        Advance();
        return true;
    }

    void ExpectKeyword(const char* keyword) {
        if (!AcceptKeyword(keyword)) throw InvalidQuery();
    }

    bool AcceptSymbol(const char* symbol) {
        if (current_.kind != Token::Kind::Symbol || current_.text != symbol) return false;
        Advance();
        return true;
    }

    std::string ExpectWord() {
        if (current_.kind != Token::Kind::Word) throw InvalidQuery();
        std::string word = current_.text;
        Advance();
        return word;
    }

    void ReadSelectList(WqlQuery& query) {
        // "*" leaves properties empty, and an empty list is how SELECT * shows up in the query.
        if (AcceptSymbol("*")) return;
        do query.properties.push_back(ExpectWord());
        while (AcceptSymbol(","));
    }

    WqlCondition ReadCondition() {
        WqlCondition condition;
        condition.property = ExpectWord();
        if (AcceptKeyword("IS")) {
            // "X IS NOT NULL" gives IsNotNull and "X IS NULL" gives IsNull; neither carries a
            // literal.
            condition.op = AcceptKeyword("NOT") ? WqlCondition::Op::IsNotNull : WqlCondition::Op::IsNull;
            ExpectKeyword("NULL");
            return condition;
        }
        if (AcceptSymbol("="))
            condition.op = WqlCondition::Op::Equal;
        else if (AcceptSymbol("<>") || AcceptSymbol("!="))
            condition.op = WqlCondition::Op::NotEqual;
        else
            throw InvalidQuery();
        ReadLiteral(condition);
        return condition;
    }

    void ReadLiteral(WqlCondition& condition) {
        // Copied before Advance replaces current_.
        const Token literal = current_;
        Advance();
        switch (literal.kind) {
            case Token::Kind::Text: condition.literal = literal.text; return;
            case Token::Kind::Number: condition.literal = NumberValue(literal.text); return;
            // A bare word is a literal only as TRUE, FALSE or NULL; through NullTest, "= NULL"
            // becomes IsNull and "<> NULL" becomes IsNotNull.
            case Token::Kind::Word:
                if (platform::TextCompareEqual(literal.text, "TRUE")) condition.literal = true;
                else if (platform::TextCompareEqual(literal.text, "FALSE")) condition.literal = false;
                else if (platform::TextCompareEqual(literal.text, "NULL")) condition.op = NullTest(condition.op);
                else throw InvalidQuery();
                return;
            default: throw InvalidQuery();
        }
    }

    static WqlCondition::Op NullTest(WqlCondition::Op op) {
        return op == WqlCondition::Op::Equal ? WqlCondition::Op::IsNull : WqlCondition::Op::IsNotNull;
    }

    // Text without a dot is read as a 64-bit integer, otherwise as a double; the parse must reach
    // the terminator, so "1.2.3" stops at its second dot and throws.
    static vb::Variant NumberValue(const std::string& text) {
        char* end = nullptr;
        if (text.find('.') == std::string::npos) {
            const long long n = std::strtoll(text.c_str(), &end, 10);
            if (*end == '\0') return n;
        } else {
            const double d = std::strtod(text.c_str(), &end);
            if (*end == '\0') return d;
        }
        throw InvalidQuery();
    }

    WqlTokens tokens_;
    Token current_;
};

}  // namespace

// Every selected property and every condition's property must exist in the class; the first one
// that does not throws.
void CheckPropertiesOf(const ClassProvider& cls, const WqlQuery& query) {
    for (const std::string& name : query.properties)
        if (!ClassHasProperty(cls, name)) throw InvalidQuery();
    for (const WqlCondition& condition : query.conditions)
        if (!ClassHasProperty(cls, condition.property)) throw InvalidQuery();
}

namespace {

// --- comparison -----------------------------------------------------------------------
std::optional<double> NumericValue(const vb::Variant& value) {
    // Empty and Null have no number and a bool counts as 1 or 0. A string counts only when it is
    // not empty and strtod uses all of it, so "42" gives 42.0 and "42x" gives nothing.
    struct Visitor {
        std::optional<double> operator()(vb::Empty) const { return std::nullopt; }
        std::optional<double> operator()(vb::Null) const { return std::nullopt; }
        std::optional<double> operator()(bool b) const { return b ? 1.0 : 0.0; }
        std::optional<double> operator()(std::int64_t n) const { return static_cast<double>(n); }
        std::optional<double> operator()(double d) const { return d; }
        std::optional<double> operator()(const std::string& s) const {
            char* end = nullptr;
            const double d = std::strtod(s.c_str(), &end);
            if (s.empty() || *end != '\0') return std::nullopt;
            return d;
        }
    };
    return std::visit(Visitor{}, value.Raw());
}

// Two texts compare through TextCompareEqual, not as numbers. Otherwise two numeric readings
// compare as doubles, so the string "10" equals the literal 10 and true equals 1. Anything else
// falls back to comparing text forms.
bool SameValue(const vb::Variant& property, const vb::Variant& literal) {
    if (property.IsText() && literal.IsText()) return platform::TextCompareEqual(property.ToText(), literal.ToText());
    const auto a = NumericValue(property);
    const auto b = NumericValue(literal);
    if (a && b) return *a == *b;
    return platform::TextCompareEqual(property.ToText(), literal.ToText());
}

}  // namespace

// --- WQL ------------------------------------------------------------------------------------
WqlQuery ParseWql(const std::string& wql) { return WqlReader(wql).Read(); }

bool Matches(const Object& object, const WqlCondition& condition) {
    const vb::Variant value = object.Property(condition.property);
    // A Null or Empty property counts as missing. It satisfies only IsNull; Equal and NotEqual
    // both fail on it, so "<> 5" does not match an object without the value.
    const bool missing = value.IsNull() || value.IsEmpty();
    switch (condition.op) {
        case WqlCondition::Op::IsNull: return missing;
        case WqlCondition::Op::IsNotNull: return !missing;
        case WqlCondition::Op::Equal: return !missing && SameValue(value, condition.literal);
        case WqlCondition::Op::NotEqual: return !missing && !SameValue(value, condition.literal);
    }
    // Reached only for an op value outside the four cases.
    return false;
}

}  // namespace wmi
