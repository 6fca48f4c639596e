#!/bin/sh
# with_source_date_epoch.sh FILE COMMAND...: runs COMMAND with
# SOURCE_DATE_EPOCH set to the number FILE holds. Read at run time, so that
# the emulator's build steps stay the same commands from commit to commit and
# are not run again for a new commit's date alone (the time stamps nothing
# in their outputs).
SOURCE_DATE_EPOCH=$(cat "$1")
export SOURCE_DATE_EPOCH
shift
exec "$@"
