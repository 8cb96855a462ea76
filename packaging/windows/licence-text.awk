# Turns packaging/copyright (Debian's machine-readable format) into the plain
# text the Windows installer shows and installs as LICENSE.txt: one section
# per part, its copyright and its licence, with no field names to decode.
# Usage: awk -f licence-text.awk packaging/copyright > LICENSE.txt
BEGIN { print "ORBANTIS: licence and notices"; print "=============================" }
/^Format:|^Upstream-Contact:/ { next }
/^Upstream-Name:/ { next }
/^Files: \*$/ { print ""; print "ORBANTIS itself"; print "---------------"; section = 1; next }
/^Files: / { sub(/^Files: /, ""); print ""; print "Included: " $0; section = 1; next }
/^License: / {
  name = substr($0, 10)
  # A licence paragraph of its own (no Files) is the full text of a licence
  # named above.
  if (!section) { print ""; print "The " name " licence"; print "" } else print "Licence: " name
  next
}
/^Copyright: / { print "Copyright " substr($0, 12); next }
/^Comment: / { print substr($0, 10); next }
/^ \.$/ { print ""; next }
/^ / { print substr($0, 2); next }
/^$/ { section = 0; next }
{ print }
