// What makes a package fit to hand out: README.txt for the user, the
// decoder's licence and complete source beside the decoder, and, when asked
// for, the whole package as one zip archive. Each function returns false
// with `message` saying why, in the system's words too where it refused.
#pragma once
#include <string>

struct Publication {
    std::wstring decoderLicence;   // the decoder's licence text
    std::wstring decoderSource;    // the decoder's complete source, one archive
    std::wstring zip;              // the zip archive to write too; empty for none
};

// The decoder's licence and source as the build leaves them beside the
// programs, in `programFolder`.
void SetPublicationDefaults(const std::wstring &programFolder, Publication *publication);

// The field that `option` sets when it is one of the publication's, else null.
std::wstring *PublicationField(const std::wstring &option, Publication *publication);

// Before any work: the licence and the source are there, and the zip archive
// is not yet but its folder is.
bool CheckPublication(const Publication &publication, std::wstring *message);

// Writes README.txt and copies the decoder's licence and source into `package`.
bool AddPublicationFiles(const Publication &publication, const std::wstring &package, std::wstring *message);

// Puts the complete, verified package from `staging` in place at `out`
// (absent or an empty folder) and, when asked, writes it as a zip archive
// whose top folder has `out`'s name: either both are in place or neither is.
bool PublishPackage(const Publication &publication, const std::wstring &staging, const std::wstring &out,
                    std::wstring *message);
