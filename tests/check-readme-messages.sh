#!/bin/sh
# Fails when README.txt leaves out one of the installer's messages: each text
# of src/common/messages.h must be quoted by tools/mkpackage/readme_text.cpp,
# which explains it. The exit codes' texts are the rows of README.txt's
# tables of exit codes, and are checked there by mkpackage's test.
set -eu
messages=$1/src/common/messages.h
readme=$1/tools/mkpackage/readme_text.cpp
if [ ! -f "$messages" ] || [ ! -f "$readme" ]; then
    echo "no $messages or $readme"
    exit 1
fi
status=0
for name in $(sed -n 's/^#define \(MSG_[A-Z0-9_]*\).*/\1/p' "$messages"); do
    case $name in
    MSG_EXIT_*) continue ;;
    esac
    if ! grep -q "\\b$name\\b" "$readme"; then
        echo "README.txt does not explain $name"
        status=1
    fi
done
exit $status
