#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "ChineseDesktop.h"

// The room a caption has in its control: a label's contents, or the part of
// a radio button or check box beside its indicator.
inline QRect captionRoom(const QWidget& control) {
    const auto* button = qobject_cast<const QAbstractButton*>(&control);
    if (!button) return control.contentsRect();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<const QRadioButton*>(button);
    return control.style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, button);
}

// The windows look as designed with the font that stands in for "宋体": the
// window draws in it, and the caption of every label, radio button and check
// box fits the width its designed size leaves beside the indicator, and its
// ink, centred in the control's height as Qt draws it, the height. (A size
// hint asks for more than the caption needs: the style's margins around it.)
inline void ExpectCaptionsFitTheDesignedSizes(const QWidget& window) {
    EXPECT_EQ(QFontInfo(window.font()).family(), QString::fromLatin1(kDesignedFontStandIn));
    for (QWidget* control : window.findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(control))
            text = label->text();
        else if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control))
            text = static_cast<QAbstractButton*>(control)->text();
        text.remove(u'&');
        if (text.isEmpty()) continue;
        const QRect room = captionRoom(*control);
        const std::string name =
            control->objectName().toStdString() + " \"" + text.toStdString() + "\"";
        const QFontMetrics metrics = control->fontMetrics();
        EXPECT_LE(metrics.horizontalAdvance(text), room.width()) << name;
        const int baseline = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
        const QRect ink = metrics.tightBoundingRect(text).translated(0, baseline);
        EXPECT_GE(ink.top(), 0) << name;
        EXPECT_LE(ink.bottom(), control->height() - 1) << name;
    }
}
