#!/bin/sh
# strip as Debian's dh_strip does for programs: also without the .comment
# and .note sections, which serve nothing at run time.
exec strip --remove-section=.comment --remove-section=.note "$@"
