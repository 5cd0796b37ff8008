/*
 * Derives the folder and its file URL from one slash-terminated text, so file names can be
 * appended directly.
 */
#include "program_paths.h"

#include "win/module.h"

KuvProgramPaths KuvGetProgramPaths() {
    KuvProgramPaths paths;
    std::string folder = win::ProgramFolder();
    if (folder.empty() || folder.back() != '/') folder += '/';
    paths.folder = CString(folder);
    paths.url.Format("file://%s", folder.c_str());
    return paths;
}
