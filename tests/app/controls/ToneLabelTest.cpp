// A wrapping label capped in width asks for the height its text takes at the width it really
// gets, so a row laid out wider than the cap does not clip its last lines.
#include "app/controls/ToneLabel.h"
#include "app/controls/ControlTestKit.h"
#include "app/look/PixelFont.h"

#include <QBoxLayout>
#include <gtest/gtest.h>

TEST(ToneLabel, WrappedHeightIsTakenAtTheCappedWidthInsideALayout)
{
    ControlTestKit::PinnedLook look;
    QWidget row;
    auto* column = new QVBoxLayout(&row);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new ToneLabel(QStringLiteral("Значок внизу экрана — его можно закрепить. Щелчок открывает главное "
                                               "окно Quobix, правый щелчок — запись."),
        LabelColor::Tone::secondary, PixelFont::make(11));
    label->setWordWrap(true);
    label->setMaximumWidth(200);
    column->addWidget(label, 0, Qt::AlignLeft);

    EXPECT_EQ(label->heightForWidth(500), label->heightForWidth(200));
    const int needed = label->heightForWidth(200);
    row.resize(500, row.heightForWidth(500));
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_EQ(label->width(), 200);
    EXPECT_GE(label->height(), needed);
}
