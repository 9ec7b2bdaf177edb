// atlas-compile: the engine's own road from source data to a map database.
#include "tools/compile/compileTool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return compileTool::run(QCoreApplication::arguments().mid(1), out, err);
}
