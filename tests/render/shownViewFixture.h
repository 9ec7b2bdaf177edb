/*
 * SetUp first writes the relief files through ReliefFixture, which loads them into scratch, then
 * writes a pool holding one text, loads it, and loads the same description again into database
 * with that pool. Only then is the view made inside the window, given the whole window as its
 * rectangle and the database, and repainted once the window is shown and exposed.
 */
#pragma once

#include "reliefFixture.h"

#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "render/ozvView.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// A relief database with a loaded string pool shown by a view widget of
// 400 x 300 pixels in a shown window on the offscreen platform.
class ShownViewFixture : public testing::Test {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    void SetUp() override {
        ASSERT_TRUE(relief.open(ReliefOptions{}, scratch));
        const QByteArray poolPath = relief.map().path(QStringLiteral("pool.str"));
        gdrStringPoolFile writer;
        writer.intern("Wien");
        ASSERT_TRUE(writer.save(poolPath.constData(), false, false));
        ASSERT_TRUE(pool.load(poolPath.constData()));
        ASSERT_TRUE(
            database.load(relief.map().path(QStringLiteral("relief.rns")).constData(), &pool));
        window.resize(kWidth, kHeight);
        view = new ozvView(&window);
        view->setViewRect(QRect(0, 0, kWidth, kHeight));
        view->setDatabase(&database);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->repaintAll();
    }

    ReliefFixture relief;
    gdrDatabase scratch;
    gdrStringPoolFile pool;
    gdrDatabase database;
    QWidget window;
    ozvView* view = nullptr;
};
