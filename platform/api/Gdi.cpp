/*
 * Emulates the Windows text calls on top of Qt. DrawTextA removes the "&" markers with
 * WithoutPrefix and remembers the marked character's index in the plain text. It then splits the
 * text at CR LF, and with DT_WORD_ELLIPSIS it cuts the first line with WordEllipsis. Each line is
 * rebuilt by QtMnemonicText so that Qt underlines the same character. TextWidth and TextHeight
 * measure in pixels through TextExtent and convert the result to twips.
 */
#include "Gdi.h"

#include "Twips.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSize>
#include <QStringList>

namespace {

struct PrefixedText {
    QString plain;
    int prefixAt = -1;  // index in plain of the underlined character
};

// A lone "&" at the end is dropped, and "&&" keeps one "&" without setting a prefix. When several
// characters are marked, the last one wins. For example, "Sa&ve && E&xit" gives "Save & Exit" with
// prefixAt 8, the "x".
PrefixedText WithoutPrefix(const QString& text) {
    PrefixedText result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&') result.prefixAt = static_cast<int>(result.plain.size());
        } else if (text[i] == u'&') {
            continue;
        }
        result.plain += text[i];
    }
    return result;
}

// The text as Qt draws it with its mnemonic flag: "&" doubled, the prefix marked.
QString QtMnemonicText(const PrefixedText& text) {
    QString result;
    for (qsizetype i = 0; i < text.plain.size(); ++i) {
        if (i == text.prefixAt) result += u'&';
        if (text.plain[i] == u'&') result += u'&';
        result += text.plain[i];
    }
    return result;
}

QStringList LinesOf(const QString& text) { return text.split(QStringLiteral("\r\n")); }

// The first line cut after the last whole word that fits with "..." behind
// it; a first word too wide for that is cut itself.
QString WordEllipsis(const QString& line, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(line) <= width) return line;
    const QString dots = QStringLiteral("...");
    // Tries each space from the right, so the longest word prefix that fits is found first.
    // Trimming stops spaces before the cut from widening it.
    qsizetype end = line.lastIndexOf(u' ');
    while (end > 0) {
        const QString kept = line.left(end).trimmed();
        if (!kept.isEmpty() && metrics.horizontalAdvance(kept + dots) <= width) return kept + dots;
        end = line.lastIndexOf(u' ', end - 1);
    }
    // Falls back to dropping characters one at a time. If even "..." alone is too wide, the result
    // is just "...".
    QString kept = line;
    while (!kept.isEmpty() && metrics.horizontalAdvance(kept + dots) > width) kept.chop(1);
    return kept + dots;
}

}  // namespace

namespace win {

COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_BTNFACE: return 0xF0F0F0;
    case COLOR_BTNSHADOW: return 0xA0A0A0;
    case COLOR_BTNHIGHLIGHT: return 0xFFFFFF;
    default: return 0;
    }
}

int DrawTextA(HDC dc, const std::string& text, int count, RECT* rect, UINT format) {
    if (!dc || !rect) return 0;
    // The count is in UTF-8 bytes, and substr clamps a count past the end to the whole string.
    const std::string drawn = count < 0 ? text : text.substr(0, static_cast<std::size_t>(count));
    PrefixedText prefixed = WithoutPrefix(QString::fromStdString(drawn));
    const QFontMetrics metrics(dc->font(), dc->device());
    // RECT's right and bottom are exclusive while QRect's corners are inclusive, so left 0 and
    // right 100 give a width of 100.
    const QRect area(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    QStringList lines = LinesOf(prefixed.plain);
    if (format & DT_WORD_ELLIPSIS) {
        const QString cut = WordEllipsis(lines.front(), metrics, area.width());
        // Once the line is cut, positions from cut.size()-3 onward are the dots or removed text. A
        // prefix there would underline nothing shown, so it is dropped.
        if (cut != lines.front() && prefixed.prefixAt >= cut.size() - 3) prefixed.prefixAt = -1;
        lines = QStringList{cut};
    }
    // save and restore keep the clip rectangle from affecting the caller's later drawing on the
    // same painter.
    dc->save();
    dc->setClipRect(area, Qt::IntersectClip);
    int y = area.top();
    for (const QString& line : lines) {
        PrefixedText part{line, -1};
        if (prefixed.prefixAt >= 0 && prefixed.prefixAt < line.size()) part.prefixAt = prefixed.prefixAt;
        // Moves the index into the next line's coordinates, where the +2 is the CR LF removed by
        // the split. For example, "Ab\r\nC&d" has prefixAt 5, which becomes 1 (the "d") after line
        // "Ab".
        prefixed.prefixAt -= static_cast<int>(line.size()) + 2;
        dc->drawText(QRect(area.left(), y, area.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine,
                     QtMnemonicText(part));
        y += metrics.height();
    }
    dc->restore();
    // The height counts every line, including lines clipped away below the rectangle.
    return static_cast<int>(lines.size()) * metrics.height();
}

}  // namespace win

namespace {

QSize TextExtent(const QFont& font, const std::string& text) {
    const QFontMetrics metrics(font);
    const QStringList lines = LinesOf(QString::fromStdString(text));
    int width = 0;
    // Splitting an empty text yields one empty line, so its height is still one line and its width
    // is 0.
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    return QSize(width, static_cast<int>(lines.size()) * metrics.height());
}

}  // namespace

namespace vb {

double TextWidth(const QFont& font, const std::string& text) {
    return ScaleX(TextExtent(font, text).width(), vbPixels, vbTwips);
}

double TextHeight(const QFont& font, const std::string& text) {
    return ScaleY(TextExtent(font, text).height(), vbPixels, vbTwips);
}

}  // namespace vb
