#pragma once

#include <QString>

#include <string>

// A device's text (a version reply, any line it sent) made safe for a
// terminal: a reply holding ESC]0;...BEL would otherwise set the terminal's
// title, and ESC[31m its colours. Printable characters stay as they are;
// a backslash is doubled, so that every escape below is unambiguous:
//   \r \n \t         carriage return, line feed, tab
//   \xNN             every other C0 control, DEL, and each byte that is not
//                    part of valid UTF-8 (NN in lower-case hex)
//   \uNNNN           the C1 controls U+0080 to U+009F, which some terminals
//                    obey as they do ESC sequences, and the characters that
//                    show nothing yet change what is shown (format characters
//                    such as the byte-order mark U+FEFF, a zero-width space or
//                    a bidirectional override; line and paragraph separators)
//   \UNNNNNNNN       such a character beyond U+FFFF
// JSON output needs none of this: the JSON writer escapes controls itself.
QString printableText(const std::string& bytes);
// The same for text that came as text, such as a key of a document.
QString printableText(const QString& text);
// The last guard of a line on its way to a terminal, for a message that
// already holds escaped device text beside text from elsewhere (a path the
// operator typed, an argument): what a terminal would obey or hide is escaped
// as above, but a backslash, a line feed and a tab are left as they are, so
// that text escaped once is not escaped again.
QString terminalSafe(const QString& line);
