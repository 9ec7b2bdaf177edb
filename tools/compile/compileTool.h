#pragma once

#include "core/gdrFileSetCommit.h"

#include <QString>
#include <QStringList>

class QTextStream;

// atlas-compile: builds a map database from a description whose layers name
// their source files. It loads the description, finds each uncompiled
// layer's source, compiles through the engine (the database's save with its
// data file), builds the search indexes asked for and reports what it wrote.
// The description, data file, tile files and indexes are put in place as one
// set (the string pool, which only grows, before them); a kill leaves the
// old set or the new one. Each new file is made anew in the description's
// folder, never through a link planted there, and a source that cannot be
// read (an icon bitmap the description names too) fails the compile with
// the old set in place, as does a directory at a name the set replaces
// (it is the user's) or a new file larger than 2^31 - 1 bytes.
//
//   atlas-compile DESCRIPTION.rns [--sources DIR]... [--pool FILE] [--all] [--big-endian]
//                 [--index FILE=FIELD[,FIELD]...]...
//
//   --sources DIR  where relative source names are looked for, before the
//                  description's own directory (repeatable, in order)
//   --pool FILE    the application string pool that pooled text fields
//                  go to (created when missing, saved when it grew)
//   --all          compiles every layer again, not only the uncompiled ones
//   --big-endian   byte-swapped record headers in the data file (and
//                  byte-swapped search indexes)
//   --index FILE=FIELD[,FIELD]...
//                  after compiling, builds the search index FILE over the
//                  first record table: prefix search on the first field,
//                  pairs sorted by all the fields; its texts go to the
//                  string pool, so it needs --pool (repeatable)
class compileTool {
public:
    enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

    // Runs the tool on the arguments (the program name excluded); progress
    // and the report go to out, failures to err. The gate sees every step
    // that puts the new files in place (tests stop there as a kill would).
    static int run(const QStringList& arguments, QTextStream& out, QTextStream& err,
                   const gdrFileSetCommit::StepGate& gate = {});

    static QString usage();
};
