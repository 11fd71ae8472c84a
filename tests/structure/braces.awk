# Prints "FILE:LINE: WORD without braces" for every if, else, for and while
# of one C++ source file whose body does not open with a brace. Comments,
# string, raw string and character literals are blanked first, so that their
# words and brackets do not count. Run with -v root=PREFIX to shorten names.

function blank(from, to,    k) {
    for (k = from; k <= to && k <= n; k++) {
        if (ch[k] != "\n") {
            ch[k] = " "
        }
    }
}

function identifier(k) {
    return k >= 1 && k <= n && ch[k] ~ /[A-Za-z0-9_]/
}

function skip_space(k) {
    while (k <= n && ch[k] ~ /[ \t\n]/) {
        k++
    }
    return k
}

function text_at(k, length_,    s, m) {
    s = ""
    for (m = k; m < k + length_ && m <= n; m++) {
        s = s ch[m]
    }
    return s
}

{ text = text $0 "\n" }

END {
    name = FILENAME
    if (index(name, root) == 1) {
        name = substr(name, length(root) + 1)
    }
    n = split(text, ch, "")

    i = 1
    while (i <= n) {
        if (ch[i] == "/" && ch[i + 1] == "/") {
            start = i
            while (i <= n && ch[i] != "\n") {
                i++
            }
            blank(start, i - 1)
        } else if (ch[i] == "/" && ch[i + 1] == "*") {
            start = i
            i += 2
            while (i <= n && !(ch[i] == "*" && ch[i + 1] == "/")) {
                i++
            }
            blank(start, i + 1)
            i += 2
        } else if (ch[i] == "R" && ch[i + 1] == "\"" && !identifier(i - 1)) {
            # R"delimiter( ... )delimiter"
            start = i
            i += 2
            delimiter = ""
            while (i <= n && ch[i] != "(") {
                delimiter = delimiter ch[i]
                i++
            }
            closing = ")" delimiter "\""
            while (i <= n && text_at(i, length(closing)) != closing) {
                i++
            }
            blank(start, i + length(closing) - 1)
            i += length(closing)
        } else if (ch[i] == "'" && ch[i - 1] ~ /[0-9A-Fa-f]/ && ch[i + 1] ~ /[0-9A-Fa-f]/) {
            # A digit separator: 1'000'000.
            i++
        } else if (ch[i] == "\"" || ch[i] == "'") {
            quote = ch[i]
            start = i
            i++
            while (i <= n && ch[i] != quote && ch[i] != "\n") {
                if (ch[i] == "\\") {
                    i++
                }
                i++
            }
            blank(start, i)
            i++
        } else {
            i++
        }
    }

    line = 1
    for (i = 1; i <= n; i++) {
        if (ch[i] == "\n") {
            line++
            continue
        }
        if (ch[i] !~ /[efiw]/ || identifier(i - 1)) {
            continue
        }
        word = ""
        if (text_at(i, 2) == "if" && !identifier(i + 2)) {
            word = "if"
        } else if (text_at(i, 3) == "for" && !identifier(i + 3)) {
            word = "for"
        } else if (text_at(i, 5) == "while" && !identifier(i + 5)) {
            word = "while"
        } else if (text_at(i, 4) == "else" && !identifier(i + 4)) {
            word = "else"
        }
        if (word == "") {
            continue
        }
        # Preprocessor lines (#if, #else) are no statements.
        before = i - 1
        while (before >= 1 && ch[before] ~ /[ \t]/) {
            before--
        }
        if (before >= 1 && ch[before] == "#") {
            continue
        }
        j = i + length(word)
        if (word != "else") {
            j = skip_space(j)
            if (word == "if" && text_at(j, 9) == "constexpr" && !identifier(j + 9)) {
                j = skip_space(j + 9)
            }
            if (ch[j] != "(") {
                continue
            }
            depth = 0
            for (; j <= n; j++) {
                if (ch[j] == "(") {
                    depth++
                } else if (ch[j] == ")" && --depth == 0) {
                    break
                }
            }
            j++
        }
        j = skip_space(j)
        if (ch[j] == "{") {
            continue
        }
        if (word == "else" && text_at(j, 2) == "if" && !identifier(j + 2)) {
            continue
        }
        if (word == "while" && ch[j] == ";") {
            # The end of a do-while loop.
            before = i - 1
            while (before >= 1 && ch[before] ~ /[ \t\n]/) {
                before--
            }
            if (before >= 1 && ch[before] == "}") {
                continue
            }
        }
        print name ":" line ": " word " without braces"
    }
}
