/*
 * Keeps each direct child widget's position and size as fractions of the form's size in twips,
 * then puts them back in proportion when the form changes size. InitResizeArray must run first: it
 * fills records_ and controls_ in step, so entry i of each describes the same control.
 * ResizeControls walks both vectors together and also scales fonts with the form's height against
 * a base value. SetControlProperties changes the move and resize switches by name, after
 * InitResizeArray.
 */
#include "FormResizer.h"

#include <QFont>
#include <QMenuBar>
#include <QWidget>
#include <cmath>

#include "platform/api/Twips.h"

namespace {

// The largest font size a control takes; a larger one is refused, as a
// failing assignment is skipped.
constexpr double kLargestFontSize = 2160;

float Proportion(int part, int whole) {
    // A zero-sized form gives 0 instead of dividing by zero.
    return whole == 0 ? 0.0f : static_cast<float>(part) / static_cast<float>(whole);
}

// Menu bars are neither measured nor moved.
bool HasGeometry(const QWidget& control) { return !qobject_cast<const QMenuBar*>(&control); }

std::vector<QWidget*> ControlsOf(QWidget& objForm) {
    std::vector<QWidget*> controls;
    for (QObject* child : objForm.children()) {
        auto* control = qobject_cast<QWidget*>(child);
        // Children that are windows of their own are left out.
        if (control && !control->isWindow()) controls.push_back(control);
    }
    return controls;
}

ControlResizeInfo RecordOf(const QWidget& control, int scaleWidth, int scaleHeight) {
    ControlResizeInfo record;
    record.Name = control.objectName().toStdString();
    // Every record starts movable and resizable. A menu bar's record keeps all proportions at 0.
    record.flgMove = true;
    record.flgResize = true;
    if (!HasGeometry(control)) return record;
    const QRect area = control.geometry();
    // For example, a control 1500 twips tall on a form 6000 twips tall gets a height proportion of
    // 0.25.
    record.HeightProportion = Proportion(vb::ScaleY(area.height(), vb::vbPixels, vb::vbTwips), scaleHeight);
    record.WidthProportion = Proportion(vb::ScaleX(area.width(), vb::vbPixels, vb::vbTwips), scaleWidth);
    record.TopProportion = Proportion(vb::ScaleY(area.top(), vb::vbPixels, vb::vbTwips), scaleHeight);
    record.LeftProportion = Proportion(vb::ScaleX(area.left(), vb::vbPixels, vb::vbTwips), scaleWidth);
    return record;
}

void ApplyRecord(QWidget& control, const ControlResizeInfo& record, int scaleWidth, int scaleHeight) {
    if (!HasGeometry(control)) return;
    QRect area = control.geometry();
    if (record.flgMove) {
        // The fraction times the form's current width in twips gives the new left edge, converted
        // back to pixels. For example, 0.25 of 8000 twips is 2000 twips.
        area.moveLeft(
            vb::CLng(vb::ScaleX(scaleWidth * static_cast<double>(record.LeftProportion), vb::vbTwips, vb::vbPixels)));
        area.moveTop(
            vb::CLng(vb::ScaleY(scaleHeight * static_cast<double>(record.TopProportion), vb::vbTwips, vb::vbPixels)));
    }
    if (record.flgResize) {
        area.setWidth(
            vb::CLng(vb::ScaleX(scaleWidth * static_cast<double>(record.WidthProportion), vb::vbTwips, vb::vbPixels)));
        area.setHeight(vb::CLng(
            vb::ScaleY(scaleHeight * static_cast<double>(record.HeightProportion), vb::vbTwips, vb::vbPixels)));
    }
    // Only an area that changed is set.
    if (area != control.geometry()) control.setGeometry(area);
}

void ApplyFontSize(QWidget& control, double size) {
    // Sizes that are zero, negative, NaN or above the limit are skipped.
    if (!(size > 0 && size <= kLargestFontSize)) return;
    QFont font = control.font();
    font.setPointSizeF(size);
    control.setFont(font);
}

}  // namespace

int FormResizer::ScaleWidth(const QWidget& objForm) {
    return vb::CLng(vb::ScaleX(objForm.width(), vb::vbPixels, vb::vbTwips));
}

int FormResizer::ScaleHeight(const QWidget& objForm) {
    return vb::CLng(vb::ScaleY(objForm.height(), vb::vbPixels, vb::vbTwips));
}

std::int16_t FormResizer::BaseForScaleWidth(int scaleWidth) {
    // Non-positive widths give 0, which turns font scaling off. Larger widths are clamped to 32767
    // to fit the 16-bit result.
    if (scaleWidth <= 0) return 0;
    return static_cast<std::int16_t>(std::min(scaleWidth, 32767));
}

void FormResizer::InitResizeArray(QWidget& objForm) {
    const int scaleWidth = ScaleWidth(objForm);
    const int scaleHeight = ScaleHeight(objForm);
    records_.clear();
    controls_.clear();
    for (QWidget* control : ControlsOf(objForm)) {
        records_.push_back(RecordOf(*control, scaleWidth, scaleHeight));
        controls_.emplace_back(control);
    }
}

void FormResizer::ResizeControls(QWidget& objForm, const std::int16_t& base) {
    const int scaleWidth = ScaleWidth(objForm);
    const int scaleHeight = ScaleHeight(objForm);
    // For example, a height of 12000 twips with a base of 6000 gives 12000 / 6000 × 8.5 = 17
    // points.
    const double fontSize = base != 0 ? static_cast<double>(scaleHeight) / base * 8.5 : 0.0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        QWidget* control = controls_[i];
        // A null entry is skipped, and its record stays as it was.
        if (!control) continue;
        ApplyRecord(*control, records_[i], scaleWidth, scaleHeight);
        if (base != 0) ApplyFontSize(*control, fontSize);
    }
}

void FormResizer::SetControlProperties(const std::string& strName, bool flgMove, bool flgResize) {
    // Every record with that name is changed, not just the first.
    for (ControlResizeInfo& record : records_) {
        if (record.Name != strName) continue;
        record.flgMove = flgMove;
        record.flgResize = flgResize;
    }
}
