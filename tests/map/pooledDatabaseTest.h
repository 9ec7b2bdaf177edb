#pragma once

#include "mapFixture.h"

#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrLayerGroup.h"

#include <gtest/gtest.h>

// Tests over a database with a string pool and its first group, in the
// fixture's directory, with what the engine tells the user recorded.
class PooledDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture.isValid());
        const QByteArray description =
            fixture.writeDatabase(QStringLiteral("map"), MapFixture::headerBlock("map.rti"));
        ASSERT_TRUE(database.load(description.constData(), &pool));
        group = database.newGroup();
        ASSERT_NE(group, nullptr);
    }

    QByteArray path(const QString& name) const { return fixture.path(name); }

    MapFixture fixture;
    NotifierRecorder notifier;
    gdrStringPoolFile pool;
    gdrDatabase database;
    gdrLayerGroup* group = nullptr;
};
