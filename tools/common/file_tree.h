// A folder's whole content as one value, so that a test states the tree it
// builds and the tree it expects in one table each and compares them whole.
#pragma once
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include "files.h"
#include "text.h"

// Relative path -> bytes; a folder is its path with a trailing backslash,
// mapped to an empty string.
using FileTree = std::map<std::wstring, std::string>;

// Relative paths of all files and, with a trailing backslash, all folders below root.
inline std::vector<std::wstring> TreeNames(const std::wstring &root)
{
    std::vector<std::wstring> names;
    for (const TreeEntry &e : ListTree(root))
        names.push_back(e.folder ? e.rel + L"\\" : e.rel);
    std::sort(names.begin(), names.end());
    return names;
}

inline bool WriteTree(const std::wstring &root, const FileTree &tree)
{
    if (!MakeFolders(root))
        return false;
    for (const auto &entry : tree) {
        const std::wstring &name = entry.first;
        bool ok = !name.empty() && name.back() == L'\\' ? MakeFolders(root + L"\\" + name.substr(0, name.size() - 1))
                                                       : WriteWithFolders(root + L"\\" + name, entry.second);
        if (!ok)
            return false;
    }
    return true;
}

inline FileTree ReadTree(const std::wstring &root)
{
    FileTree tree;
    for (const std::wstring &name : TreeNames(root))
        tree[name] = name.back() == L'\\' ? std::string() : ReadBytesOrEmpty(root + L"\\" + name);
    return tree;
}

// The tree with every folder that its entries lie in, as ReadTree lists it.
inline FileTree WithFolders(FileTree tree)
{
    FileTree folders;
    for (const auto &entry : tree) {
        for (size_t slash = entry.first.find(L'\\'); slash != std::wstring::npos && slash + 1 < entry.first.size();
             slash = entry.first.find(L'\\', slash + 1))
            folders[entry.first.substr(0, slash + 1)] = "";
    }
    tree.insert(folders.begin(), folders.end());
    return tree;
}

// The tree with `changes` laid over it: new entries added, same names replaced.
inline FileTree Overlay(FileTree tree, const FileTree &changes)
{
    for (const auto &entry : changes)
        tree[entry.first] = entry.second;
    return WithFolders(tree);
}

// The tree less every entry whose path starts with `prefix`.
inline FileTree Without(FileTree tree, const std::wstring &prefix)
{
    for (auto it = tree.begin(); it != tree.end();)
        it = it->first.compare(0, prefix.size(), prefix) == 0 ? tree.erase(it) : std::next(it);
    return tree;
}

// Readable in a failure message.
inline std::string Describe(const FileTree &tree)
{
    std::string text;
    for (const auto &entry : tree)
        text += "  " + Utf8(entry.first) + (entry.second.empty() ? "" : " = \"" + entry.second.substr(0, 40) + "\"") + "\n";
    return text;
}

// What sets `actual` apart from `expected`, entry by entry, for a failure
// message about trees too large to print whole.
inline std::string DescribeDifferences(const FileTree &expected, const FileTree &actual)
{
    std::string text;
    for (const auto &entry : expected) {
        auto found = actual.find(entry.first);
        if (found == actual.end())
            text += "  missing: " + Utf8(entry.first) + "\n";
        else if (found->second != entry.second)
            text += "  differs: " + Utf8(entry.first) + " (" + std::to_string(found->second.size()) + " bytes, " +
                    std::to_string(entry.second.size()) + " expected)\n";
    }
    for (const auto &entry : actual) {
        if (!expected.count(entry.first))
            text += "  unexpected: " + Utf8(entry.first) + "\n";
    }
    return text;
}
