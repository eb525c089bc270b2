#pragma once
// The list of the list file's tests, and the rows of the tables made of it.

#include "FileState.h"
#include "Fixtures.h"

#include <QByteArray>
#include <QString>

namespace listfile {

inline QByteArray sampleList()
{
    return fixtures::ChlistBuilder()
        .satellite(0, 300, "Hotbird")
        .satellite(1, 301, "Astra")
        .channel(300, true, "one")
        .channel(301, true, "two")
        .channel(300, false, "three")
        .bytes();
}

inline QString tableRows(const fixtures::WorkDir &dir)
{
    return filestate::tableRows(dir.path(""));
}

} // namespace listfile
