/*
 * Holds the pointer behind files(), which ScopedFileSystem swaps and later puts back; nested
 * scopes must therefore end in the reverse of the order they began.
 */
#include "platform/FileSystem.h"

namespace platform {

namespace {

FileSystem systemCalls;
FileSystem *current = &systemCalls;

} // namespace

FileSystem &files()
{
    return *current;
}

FileSystem &systemFiles()
{
    return systemCalls;
}

ScopedFileSystem::ScopedFileSystem(FileSystem &files) : previous_(current)
{
    current = &files;
}

ScopedFileSystem::~ScopedFileSystem()
{
    current = previous_;
}

void OpenFile::reset(Handle handle)
{
    if (handle_ != kNoHandle)
        files().close(handle_);
    handle_ = handle;
}

} // namespace platform
