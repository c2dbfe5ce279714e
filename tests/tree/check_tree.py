#!/usr/bin/env python3
"""The house rules that hold themselves: walks the source tree and fails, naming file:line and the
rule, on the repeats the project removed once.

  check_tree.py <source root>     check the tree
  check_tree.py --self-test       plant one violation of each rule in a scratch tree and make sure
                                  every rule reports it (so no rule is one that cannot fail)

Files are found by walking the tree, so the rules hold wherever a folder moves; only the allow-lists
below name repository paths. An allow-list entry that no longer matches anything is reported too, so
the lists stay true after a move.
"""

import bisect
import os
import re
import sys
import tempfile

# ==================================================================================================
# ALLOW-LISTS: repository paths (relative to the source root), the text that must stand on the line,
# and why that site may do what the rule forbids elsewhere. Update the paths when folders move.
# ==================================================================================================

# The homes of shared pieces: where the rule's function may be written.
LEADING_NUMBER_HOME = 'platform/'  # platform/include/platform/LeadingNumber.h and its source
PATH_PARTS_HOME = 'platform/'  # platform/include/platform/PathParts.h and its source
PICTURE_BUTTON_HOMES = [
    'console/src/recorders/RecorderDialogParts.h',
    'console/src/recorders/RecorderDialogParts.cpp',
]

# Rule "number-reader": digits read by hand or by the C library instead of the platform's reader.
NUMBER_READERS_ALLOWED = [
    ('controls/src/CNumEdit.cpp', 'value * 10 + digit',
     'the numeric edit reads 64-bit values saturated at the int64 range, past the platform reader\'s 10^17'),
    ('controls/src/CNumEdit.cpp', 'value * 10 - digit',
     'the numeric edit reads 64-bit values saturated at the int64 range, past the platform reader\'s 10^17'),
    # Formats the protocols give, read by their own parsers.
    ('playerfamily/utility/oskavel/src/CSerialPort.cpp', '"baud=%u parity=%c data=%u stop=%7s"',
     'the serial settings text "baud=... parity=... data=... stop=..." is read field by field'),
    ('playerfamily/utility/oskavel/src/FtpControl.cpp', '"(%c%c%c%u%c%c"',
     'the FTP server\'s passive reply "(|||port|)" is read with its delimiters'),
    ('devices/camerapages/MotionEditor.cpp', 'std::from_chars(field.data()',
     'a motion editor\'s stored field names its window by its leading digits, nothing before them'),
]

# Rule "path-split": a path cut at its last '/' by hand instead of PathParts.h.
PATH_SPLITS_ALLOWED = [
    ('devices/backup/CRecBackup.cpp', 'path.rfind(separator)',
     'a recording path a recorder sent is cut element by element at either separator (\'/\' or \'\\\\\')'),
    ('devices/backup/CRecBackup.cpp', 'path.find_last_of("/\\\\")',
     'the name of a recording path a recorder sent follows either separator (\'/\' or \'\\\\\')'),
    ('playerfamily/player/search/CPBBackup.cpp', 'path.rfind(sep, end == 0 ? 0 : end - 1)',
     'a catalogue path is stripped element by element at its own separator (\'/\' or \'\\\\\')'),
    ('playerfamily/player/search/CPBBackup.cpp', 'catalogue.rfind(sep)',
     'a catalogue\'s folder is cut at its own separator (\'/\' or \'\\\\\')'),
    ('consoleplayer/src/CSimpleSearchDlg.cpp', "path.section(u'/', -1)",
     'the recorder\'s key is the last step of its entry\'s XML path, not of a file path'),
]

# Rule "player-fence": the device layer links the playback side only for the recording backup; the
# console family's own folders include no header of the player family or of its adapters.
FENCED_FOLDERS = ['devices/', 'console/', 'emap/', 'services/']
FENCED_PREFIXES = ['oskavel', 'brasko', 'wendrop', 'sarnoth', 'lumbrith', 'quessen', 'drumlet', 'tolliver',
                   'fennick', 'corvanel', 'dovrakin', 'ferrolan']
FENCE_ALLOWED = [
    ('devices/backup/', 'the recording backup fetches through the remote playback client and writes its formats'),
    ('devices/tests/RecordBackupTest.cpp', 'the backup\'s test reads what the backup wrote with the formats\' readers'),
    ('devices/tests/fuzz/BackupListFuzz.cpp', 'the fuzz target of the backup\'s list readers'),
]

# Rule "page-sheet": the classes a property page and a property sheet derive from; a page's files
# include no header of a sheet (a page reaches its sheet through what the sheet hands it).
PAGE_BASES = ['PropertyPage']
SHEET_BASES = ['PropertySheet']

# ==================================================================================================

SOURCE_EXTENSIONS = ('.cpp', '.h', '.hpp', '.c', '.cc', '.cxx')
HEADER_EXTENSIONS = ('.h', '.hpp', '.hh', '.hxx', '.inl')

RULE_NUMBER = 'number-reader'
RULE_PATH = 'path-split'
RULE_PICTURE = 'picture-button'
RULE_MUTEX = 'mutex-comment'
RULE_INCLUDE = 'include-path'
RULE_MAP = 'architecture-map'
RULE_STALE = 'allow-list'
RULE_FENCE = 'player-fence'
RULE_DERIVED = 'base-derived'
RULE_SHEET = 'page-sheet'

RULE_TEXT = {
    RULE_NUMBER: 'a leading number is read outside the platform\'s reader (platform/LeadingNumber.h)',
    RULE_PATH: 'a path is split by hand where platform/PathParts.h serves',
    RULE_PICTURE: 'pictureButton is defined outside the recorder dialogs\' shared parts',
    RULE_MUTEX: 'a mutex is declared without a comment saying what it guards',
    RULE_INCLUDE: 'an include path names a folder with no header its users include',
    RULE_MAP: 'the map (docs/architecture.md) is untrue to the tree or hard to read',
    RULE_STALE: 'an allow-list entry matches nothing',
    RULE_FENCE: 'a console-family file includes a header of the player family',
    RULE_DERIVED: 'a base class\'s source includes the header of a class derived from it',
    RULE_SHEET: 'a property page\'s file includes the header of a property sheet',
}


class Finding:
    def __init__(self, rule, path, line, detail):
        self.rule, self.path, self.line, self.detail = rule, path, line, detail

    def __str__(self):
        return '%s:%d: [%s] %s: %s' % (self.path, self.line, self.rule, RULE_TEXT[self.rule], self.detail)


# ---- walking ---------------------------------------------------------------------------------------

def walk(root, extensions=None, names=None):
    """Relative paths (with '/') of the files below root, build folders and hidden ones left out."""
    found = []
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root).replace(os.sep, '/')
        keep = []
        for d in sorted(dirs):
            if d.startswith('.'):
                continue
            if rel_folder == '.' and d.startswith('build'):
                continue
            if os.path.exists(os.path.join(folder, d, 'CMakeCache.txt')):
                continue
            keep.append(d)
        dirs[:] = keep
        for f in sorted(files):
            if (extensions and f.endswith(extensions)) or (names and f in names):
                found.append(f if rel_folder == '.' else rel_folder + '/' + f)
    return found


def is_test_code(path):
    parts = path.split('/')
    return parts[0] in ('tests', 'bench', 'tools') or 'tests' in parts[:-1]


def on_map(path):
    """Whether the map names what a file below this path declares: everything but the benchmarks and
    the tests' own folders (the top-level tests/ holds the shared test peers, which it names)."""
    parts = path.split('/')
    return parts[0] != 'bench' and 'tests' not in parts[1:-1]


def read(root, path):
    with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
        return f.read()


# ---- C++ text ------------------------------------------------------------------------------------

NEXT_TOKEN = re.compile(r'//|/\*|\bR"|"|\'')


class Source:
    """A C++ file with its comments blanked (`code`), also its literals blanked (`bare`), and the
    comment text of each line; offsets and line numbers stay those of the file."""

    def __init__(self, text):
        self.text = text
        code, bare = [], []  # pieces of the two views
        self.comments = {}
        self.line_starts = [0] + [m.end() for m in re.finditer('\n', text)]
        n, i = len(text), 0

        def blanked(piece):
            return re.sub(r'[^\n]', ' ', piece)

        while i < n:
            m = NEXT_TOKEN.search(text, i)
            if not m:
                code.append(text[i:])
                bare.append(text[i:])
                break
            k, token = m.start(), m.group(0)
            code.append(text[i:k])
            bare.append(text[i:k])
            if token == '//':
                j = text.find('\n', k)
                j = n if j < 0 else j
                self.comments.setdefault(self.line_of(k), []).append(text[k + 2:j])
                code.append(blanked(text[k:j]))
                bare.append(blanked(text[k:j]))
            elif token == '/*':
                j = text.find('*/', k + 2)
                j = n if j < 0 else j + 2
                for d, part in enumerate(text[k + 2:j - 2].split('\n')):
                    self.comments.setdefault(self.line_of(k) + d, []).append(part)
                code.append(blanked(text[k:j]))
                bare.append(blanked(text[k:j]))
            elif token == 'R"':
                raw = re.match(r'R"([^(\s]*)\(', text[k:k + 20])
                close = text.find(')' + raw.group(1) + '"', k) if raw else -1
                j = k + 2 if not raw else (n if close < 0 else close + len(raw.group(1)) + 2)
                code.append(text[k:j])
                bare.append(text[k:k + 2] + blanked(text[k + 2:j - 1]) + text[j - 1:j] if raw else text[k:j])
            else:
                if token == "'" and k > 0 and (text[k - 1].isalnum() or text[k - 1] == '_'):
                    word = re.search(r'\w+$', text[max(0, k - 64):k]).group(0)
                    if word not in ('u', 'U', 'L', 'u8'):
                        code.append(token)  # a digit separator (3'600'000)
                        bare.append(token)
                        i = k + 1
                        continue
                j = k + 1
                while j < n and text[j] != token and text[j] != '\n':
                    j += 2 if text[j] == '\\' else 1
                j = min(j + 1, n)
                code.append(text[k:j])
                bare.append(token + blanked(text[k + 1:j - 1]) + text[j - 1:j] if j - k >= 2 else text[k:j])
            i = j
        self.code = ''.join(code)
        self.bare = ''.join(bare)
        assert len(self.code) == n and len(self.bare) == n
        self.lines = text.split('\n')

    def line_of(self, offset):
        return bisect.bisect_right(self.line_starts, offset)

    def line_text(self, line):
        return self.lines[line - 1] if 0 < line <= len(self.lines) else ''

    def comment_on(self, line):
        return any(re.search(r'[A-Za-z]', c) for c in self.comments.get(line, []))

    def comment_only(self, line):
        start = self.line_starts[line - 1]
        end = self.line_starts[line] if line < len(self.line_starts) else len(self.code)
        return self.comment_on(line) and not self.code[start:end].strip()


def matching(text, open_at, opening='(', closing=')'):
    """The offset of the bracket that closes the one at open_at, or -1."""
    depth = 0
    for k in range(open_at, len(text)):
        if text[k] == opening:
            depth += 1
        elif text[k] == closing:
            depth -= 1
            if depth == 0:
                return k
    return -1


def body_after(bare, open_paren):
    """The offset of the '{' that opens a function body after the parameter list opened at
    open_paren, or -1 (a call or a declaration)."""
    close = matching(bare, open_paren)
    if close < 0:
        return -1
    body = re.match(r'\s*(?:const\s*|noexcept\s*|override\s*|->\s*[\w:<>*&\s]+?)*\{', bare[close + 1:close + 300])
    return close + body.end() if body else -1


def first_argument(text, open_at):
    close = matching(text, open_at)
    inside = text[open_at + 1:close if close > 0 else len(text)]
    depth, args, start = 0, [], 0
    for k, ch in enumerate(inside):
        if ch in '([{<':
            depth += 1
        elif ch in ')]}>':
            depth -= 1
        elif ch == ',' and depth == 0:
            args.append(inside[start:k])
            start = k + 1
    args.append(inside[start:])
    return [a.strip() for a in args]


class Allowed:
    """An allow-list: (path, text on the line, reason) entries; remembers which were used."""

    def __init__(self, entries):
        self.entries = list(entries)
        self.used = set()

    def report(self, found, rule, path, src, offset, detail):
        """Adds a finding at `offset` of `src` unless an entry allows its line."""
        line = src.line_of(offset)
        if not self.allows(path, src.line_text(line)):
            found.append(Finding(rule, path, line, detail))

    def allows(self, path, line_text):
        for k, (where, text, _) in enumerate(self.entries):
            if where == path and text in line_text:
                self.used.add(k)
                return True
        return False

    def stale(self, name):
        return [Finding(RULE_STALE, where, 0, '%s entry "%s" (%s)' % (name, text, why))
                for k, (where, text, why) in enumerate(self.entries) if k not in self.used]


# ---- rule: number readers ------------------------------------------------------------------------

C_READERS = (r'atoi|atol|atoll|atof|stoi|stol|stoll|stoul|stoull|stof|stod|stold|strtol|strtoll|strtoul|strtoull|'
             r'strtod|strtof|strtold|wcstol|wcstod|from_chars')
RAW_READER = re.compile(r'(?<![\w.>])(?:std\s*::\s*|::\s*)?\b(' + C_READERS + r')\s*\(')
SCANF_CALL = re.compile(r'(?<![\w.>])(?:std\s*::\s*|::\s*)?\b(v?s?w?scanf|v?fw?scanf)\s*\(')
# A conversion that reads a number: %d, %5u, %lld, %*x, %lf ...
NUMBER_CONVERSION = re.compile(r'%\*?\d*(?:hh|h|ll|l|j|z|t|L|q)?[diouxXaAeEfFgG]')
# v = v * 10 + d, v = 10 * v + d, v *= 10, ... * 10 + (c - '0'), ... * 10 + digit (on the text with its
# literals kept)
DIGIT_STEP = re.compile(r"\b(\w+)\s*=\s*(?:\1\s*\*\s*10|10\s*\*\s*\1)\s*[-+]|\b\w+\s*\*=\s*10\b|"
                        r"\*\s*10\s*[-+]\s*(?:\(\s*[^;()]*?-\s*(?:u?'0'|48)\b|digit\w*\b)")
READER_NAME = re.compile(r'\b([A-Za-z_]\w*)\s*\(')
READER_WORD = re.compile(r'leading(?:Int|Number|Digits|Decimal|Value)\w*|\w*[Aa]toi\w*')
TEN = re.compile(r'\*=?\s*10\b|\b10\s*\*')
PLATFORM_READER = re.compile(r'\b(?:platform\s*::\s*)(?:leadingInt|readLeadingNumber)\b')


def check_number_readers(path, src, allowed):
    if path.startswith(LEADING_NUMBER_HOME):
        return []
    found = []

    def report(offset, detail):
        allowed.report(found, RULE_NUMBER, path, src, offset, detail)

    if not is_test_code(path):
        for m in RAW_READER.finditer(src.bare):
            report(m.start(1), 'std::%s on text: use dud::platform::leadingInt, readLeadingNumber, wholeInt or '
                               'leadingDecimal' % m.group(1))
        for m in SCANF_CALL.finditer(src.bare) if 'scanf' in src.bare else ():
            close = matching(src.bare, m.end() - 1)
            conversion = NUMBER_CONVERSION.search(src.code[m.end():close if close > 0 else len(src.code)])
            if conversion:
                report(m.start(1), '%s("%s") reads a number: use dud::platform::readLeadingNumber, wholeInt or '
                                   'leadingDecimal' % (m.group(1), conversion.group(0)))
    # A step by ten outside a literal, then the whole pattern on its line.
    seen = set()
    for ten in TEN.finditer(src.bare):
        line = src.line_of(ten.start())
        if line in seen:
            continue
        seen.add(line)
        start = src.line_starts[line - 1]
        for m in DIGIT_STEP.finditer(src.code[start:start + len(src.line_text(line))]):
            if re.search(r'\*=?\s*10', src.bare[start + m.start():start + m.end()]):
                report(start + m.start(), 'digits accumulated by hand: use dud::platform::readLeadingNumber')
                break
    for m in READER_NAME.finditer(src.bare) if re.search(r'leading|[Aa]toi', src.bare) else ():
        if not READER_WORD.fullmatch(m.group(1)):
            continue
        open_at = body_after(src.bare, m.end() - 1)
        if open_at < 0:
            continue
        end = matching(src.bare, open_at, '{', '}')
        if not PLATFORM_READER.search(src.bare[open_at:end if end > 0 else len(src.bare)]):
            report(m.start(1), '%s reads a leading number itself: call the platform\'s reader' % m.group(1))
    return found


# ---- rule: path splits ---------------------------------------------------------------------------

SPLIT_CALL = re.compile(r'(?:\.|->)\s*(rfind|find_last_of|lastIndexOf)\s*\(')
# '/', "/", "/\\" and the like, also wrapped (QLatin1Char('/'), u'/').
SEPARATOR_LITERAL = re.compile(r'^(?:\w+\s*\(\s*)?[uUL]?[\'"](?=[^\'"]*/)[/\\]+[\'"]\s*\)?$')
SEPARATOR_NAME = re.compile(r'^(?:\w+::)*(?:k?[Ss]ep\w*|\w*[Ss]eparator\w*|k?[Ss]lash\w*|\w*Slash\w*)$')


STRRCHR_CALL = re.compile(r'(?<![\w.>])(?:std\s*::\s*|::\s*)?\b(strrchr|wcsrchr|memrchr)\s*\(')
SECTION_CALL = re.compile(r'(?:\.|->)\s*section\s*\(')


def is_separator(what):
    return bool(SEPARATOR_LITERAL.match(what) or SEPARATOR_NAME.match(what))


def check_path_splits(path, src, allowed):
    if path.startswith(PATH_PARTS_HOME):
        return []
    found = []

    def report(offset, what):
        allowed.report(found, RULE_PATH, path, src, offset,
                       '%s: use dud::platform::fileNameOf, folderOf or parentFolderOf' % what)

    for m in STRRCHR_CALL.finditer(src.code) if 'rchr' in src.code else ():
        args = first_argument(src.code, m.end() - 1)
        if len(args) > 1 and is_separator(args[1]):
            report(m.start(1), '%s(%s)' % (m.group(1), ', '.join(args)))
    # QString::section(sep, -1) and the like: a part counted from the end is cut at the last separator.
    for m in SECTION_CALL.finditer(src.code) if 'section' in src.code else ():
        args = first_argument(src.code, m.end() - 1)
        if len(args) > 1 and is_separator(args[0]) and any(a.startswith('-') for a in args[1:3]):
            report(m.start(), 'section(%s)' % ', '.join(args))
    for m in SPLIT_CALL.finditer(src.code):
        args = first_argument(src.code, m.end() - 1)
        what = args[0]
        if len(args) > 1 and args[1] == '0':
            continue  # rfind(prefix, 0): a starts-with test
        if is_separator(what):
            report(m.start(), '%s(%s)' % (m.group(1), what))
    return found


# ---- rule: pictureButton ---------------------------------------------------------------------------

PICTURE_BUTTON = re.compile(r'\bpictureButton\s*(\(|=\s*\[)|#\s*define\s+pictureButton\b')


def check_picture_button(path, src, homes):
    if path in homes:
        return []
    found = []
    for m in PICTURE_BUTTON.finditer(src.bare) if 'pictureButton' in src.bare else ():
        if m.group(1) == '(' and body_after(src.bare, m.end() - 1) < 0:
            continue  # a call or a declaration
        found.append(Finding(RULE_PICTURE, path, src.line_of(m.start()),
                             'the one pictureButton lives in %s' % ' and '.join(homes)))
    return found


# ---- includes: which file of the tree an #include names ---------------------------------------------

INCLUDE_AT = re.compile(r'^[ \t]*#[ \t]*include\s*([<"])([^>"]+)[>"]', re.M)


class Tree:
    """The sources of the tree, read once: their text views, what each includes and which file of the
    tree that is (as a compiler would find it: beside the includer, else the file whose path ends with
    the name, the nearest to the includer when several do)."""

    def __init__(self, root, paths):
        self.paths = paths
        self.sources = {p: Source(read(root, p)) for p in paths}
        self.by_name = {}
        for p in paths:
            self.by_name.setdefault(p.rsplit('/', 1)[-1], []).append(p)
        self.includes = {p: [(m.start(), m.group(2)) for m in INCLUDE_AT.finditer(src.code)]
                         for p, src in self.sources.items()}
        self.written = {(p, m.start()): m.group(1) + m.group(2) + ('>' if m.group(1) == '<' else '"')
                        for p, src in self.sources.items() for m in INCLUDE_AT.finditer(src.code)}
        self.known = set(paths)
        self.reach_memo = {}

    def resolve(self, includer, name):
        beside = os.path.normpath(os.path.join(os.path.dirname(includer), name)).replace(os.sep, '/')
        if beside in self.known:
            return [beside]
        ends = [p for p in self.by_name.get(name.rsplit('/', 1)[-1], []) if p == name or p.endswith('/' + name)]
        if len(ends) < 2:
            return ends

        def shared(p):
            a, b = p.split('/'), includer.split('/')
            n = 0
            while n < min(len(a), len(b)) and a[n] == b[n]:
                n += 1
            return n
        best = max(shared(p) for p in ends)
        return [p for p in ends if shared(p) == best]

    def reaches(self, path, prefixes):
        """The chain of files by which `path` includes a header `<prefix/...>` of `prefixes`, ending in
        that include, or None."""
        if path in self.reach_memo:
            return self.reach_memo[path]
        self.reach_memo[path] = None  # a cycle reaches nothing new
        for _, name in self.includes.get(path, []):
            if name.split('/', 1)[0] in prefixes and '/' in name:
                self.reach_memo[path] = ['<%s>' % name]
                return self.reach_memo[path]
        for _, name in self.includes.get(path, []):
            for target in self.resolve(path, name):
                chain = self.reaches(target, prefixes)
                if chain:
                    self.reach_memo[path] = [target] + chain
                    return self.reach_memo[path]
        return None


# ---- rule: the player family's fence -------------------------------------------------------------

def check_fence(path, tree, fenced, prefixes, allowed, used):
    if not any(path.startswith(f) for f in fenced):
        return []

    def allowed_at(p):
        return [k for k, (where, _) in enumerate(allowed) if p == where or (where.endswith('/') and p.startswith(where))]

    if allowed_at(path):
        used.update(allowed_at(path))
        return []
    src, found, only = tree.sources[path], [], ' and '.join(w for w, _ in allowed)
    for offset, name in tree.includes[path]:
        prefix = name.split('/', 1)[0]
        if '/' in name and prefix in prefixes:
            found.append(Finding(RULE_FENCE, path, src.line_of(offset), '<%s/...> (only %s may)' % (prefix, only)))
            continue
        # Through a header the rule does not read itself: the allowed folders' and the other libraries'.
        for target in tree.resolve(path, name):
            if any(target.startswith(f) for f in fenced) and not allowed_at(target):
                continue
            chain = tree.reaches(target, prefixes)
            if chain:
                found.append(Finding(RULE_FENCE, path, src.line_of(offset), '%s reaches %s through %s (only %s may)'
                                     % (tree.written[(path, offset)], chain[-1], ' -> '.join([target] + chain[:-1]),
                                        only)))
                break
    return found


# ---- rules: a base's source and its derived classes; a page and its sheet -------------------------

CLASS_HEAD = re.compile(r'\b(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+|\[\[[^\]]*\]\]\s*)*(\w+)\s*(?:final\s*)?'
                        r'(?::(?!:)\s*([^{;()]+))?\{')
MEMBER_DEFINITION = re.compile(r'\b(\w+)\s*::\s*~?\w+\s*\(')
AFTER_PARAMETERS = re.compile(r'\s*(?:const\s*|noexcept\s*|override\s*|final\s*)*(?::(?!:)|\{)')


class Classes:
    """The classes the product code declares: where, what they derive from, and which files define
    their members."""

    def __init__(self, tree):
        self.bases, self.declared_in, self.defined_in = {}, {}, {}
        for path, src in tree.sources.items():
            if is_test_code(path):
                continue
            for m in CLASS_HEAD.finditer(src.bare):
                if re.search(r'\benum\s*$', src.bare[max(0, m.start() - 12):m.start()]):
                    continue
                name, bases = m.group(1), set()
                for base in (m.group(2) or '').split(','):
                    words = re.findall(r'\w+', base.split('<', 1)[0])
                    words = [w for w in words if w not in ('public', 'protected', 'private', 'virtual')]
                    if words:
                        bases.add(words[-1])
                self.bases.setdefault(name, set()).update(bases)
                self.declared_in.setdefault(name, set()).add(path)
        for path, src in tree.sources.items():
            if is_test_code(path) or not path.endswith(SOURCE_EXTENSIONS):
                continue
            for m in MEMBER_DEFINITION.finditer(src.bare) if '::' in src.bare else ():
                if m.group(1) not in self.bases:
                    continue
                close = matching(src.bare, m.end() - 1)
                if close > 0 and AFTER_PARAMETERS.match(src.bare, close + 1):
                    self.defined_in.setdefault(m.group(1), set()).add(path)
        self.derived = {}
        for name, bases in self.bases.items():
            for base in bases:
                self.derived.setdefault(base, set()).add(name)

    def descendants(self, name):
        seen, todo = set(), [name]
        while todo:
            for d in self.derived.get(todo.pop(), ()):
                if d not in seen:
                    seen.add(d)
                    todo.append(d)
        return seen

    def files_of(self, name):
        return self.declared_in.get(name, set()) | self.defined_in.get(name, set())

    def declared_by(self, path):
        return {c for c, where in self.declared_in.items() if path in where}


def stem(path):
    return path.rsplit('/', 1)[-1].rsplit('.', 1)[0]


def included_classes(tree, classes, path, wanted):
    """(offset, include name, class) for each include of `path` that names a header declaring one of
    the classes `wanted`."""
    for offset, name in tree.includes[path]:
        for target in tree.resolve(path, name):
            hit = sorted(classes.declared_by(target) & wanted)
            if hit:
                yield offset, name, target, hit[0]
                break


def check_base_derived(tree, classes):
    found = []
    for base in sorted(classes.derived):
        if base not in classes.declared_in:
            continue
        below = classes.descendants(base)
        # Its own source, named after it; a factory of the derived classes lives in a file of its own.
        for path in sorted(p for p in classes.defined_in.get(base, ()) if stem(p) == base):
            mine = {c for c in below if path in classes.files_of(c)}  # a file that holds both
            for offset, name, target, derived in included_classes(tree, classes, path, below - mine):
                if base in classes.declared_by(target):
                    continue  # the base's own header
                found.append(Finding(RULE_DERIVED, path, tree.sources[path].line_of(offset),
                                     '%s defines %s and includes %s, which declares %s derived from it' %
                                     (path.rsplit('/', 1)[-1], base, tree.written[(path, offset)], derived)))
    return found


def check_page_sheet(tree, classes, page_bases, sheet_bases):
    pages = set().union(*[classes.descendants(b) for b in page_bases]) if page_bases else set()
    sheets = set().union(*[classes.descendants(b) for b in sheet_bases]) if sheet_bases else set()
    found = []
    files = {}
    for page in pages:
        for path in classes.files_of(page):
            files.setdefault(path, set()).add(page)
    for path in sorted(files):
        if is_test_code(path) or any(path in classes.files_of(s) for s in sheets):
            continue  # a sheet's own file may hold its pages
        for offset, name, target, sheet in included_classes(tree, classes, path, sheets):
            found.append(Finding(RULE_SHEET, path, tree.sources[path].line_of(offset),
                                 'the page %s includes %s, the header of the sheet %s' %
                                 (sorted(files[path])[0], tree.written[(path, offset)], sheet)))
    return found


# ---- rule: mutex comments ------------------------------------------------------------------------

MUTEX_TYPE = (r'(?:std\s*::\s*)?(?:recursive_|shared_|timed_|recursive_timed_|shared_timed_)?mutex|QMutex|'
              r'QRecursiveMutex|QReadWriteLock|pthread_mutex_t|pthread_rwlock_t|pthread_spinlock_t')
MUTEX_WORD = re.compile(r'mutex|QMutex|QReadWriteLock|pthread_')
MUTEX_DECL = re.compile(r'(?:^|(?<=[;{}:]))\s*(?:(?:static|mutable|inline|thread_local)\s+)*(?:alignas\s*\([^)]*\)\s*)?'
                        r'(?:' + MUTEX_TYPE + r'|std\s*::\s*array\s*<\s*(?:' + MUTEX_TYPE + r')\s*,[^>;]*>)'
                        r'\s*[&*]?\s*(\w+)\s*(?:\[[^\];]*\])?\s*(?:\{[^};]*\}|=[^;]*)?;', re.M)


def scope_kinds(bare):
    """For each '{' offset, the kind of scope it opens: 'class', 'namespace' or 'block'."""
    kinds, start = {}, 0
    for m in re.finditer(r'[;{}]', bare):
        k = m.start()
        if m.group(0) == '{':
            head = bare[start:k]
            if re.search(r'\benum\b', head):
                kinds[k] = 'block'
            elif re.search(r'\b(class|struct|union)\b', head) and '(' not in head.split(':')[0] and '=' not in head:
                kinds[k] = 'class'
            elif re.search(r'\bnamespace\b|\bextern\s*"', head):  # extern "C", its literal blanked
                kinds[k] = 'namespace'
            else:
                kinds[k] = 'block'
        start = k + 1
    return kinds


def scope_at(bare, kinds, offset):
    stack = []
    for m in re.finditer(r'[{}]', bare[:offset]):
        if m.group(0) == '{':
            stack.append(kinds.get(m.start(), 'block'))
        elif stack:
            stack.pop()
    return stack[-1] if stack else 'namespace'


def check_mutexes(path, src):
    if not MUTEX_WORD.search(src.bare):
        return []
    kinds = scope_kinds(src.bare)
    found = []
    for m in MUTEX_DECL.finditer(src.bare):
        decl = m.start(1)
        if scope_at(src.bare, kinds, decl) == 'block':
            continue  # a lock inside a function guards what the function shows
        line = src.line_of(decl)
        first = src.line_of(m.start() + len(m.group(0)) - len(m.group(0).lstrip()))
        if any(src.comment_on(l) for l in range(first, src.line_of(m.end() - 1) + 1)):
            continue
        if first > 1 and src.comment_only(first - 1):
            continue
        guarded = re.compile(r'\b(?:guarded by|under)\s+(?:\w+(?:\.|->|::))?%s\b' % re.escape(m.group(1)))
        if any(guarded.search(c) for l in range(first, first + 12) for c in src.comments.get(l, [])):
            continue  # the fields say "guarded by <mutex>"

        found.append(Finding(RULE_MUTEX, path, line, '%s: say on it or just above what it guards' % m.group(1)))
    return found


# ---- CMake ---------------------------------------------------------------------------------------

def cmake_calls(text):
    """(command, [arguments], line) of each call in a CMake file, comments left out."""
    clean = re.sub(r'#[^\n]*', lambda m: ' ' * len(m.group(0)) if '"' not in m.group(0) else m.group(0), text)
    calls = []
    for m in re.finditer(r'^\s*(\w+)\s*\(', clean, re.M):
        close = matching(clean, m.end() - 1)
        if close < 0:
            continue
        args = re.findall(r'"[^"]*"|[^\s()]+', clean[m.end():close])
        calls.append((m.group(1).lower(), [a.strip('"') for a in args], text.count('\n', 0, m.start(1)) + 1))
    return calls


def resolve_cmake_path(root, folder, arg):
    """The source folder an include argument names (relative to root), or None when it is generated
    or cannot be known here."""
    if arg.startswith('$<') or 'BINARY_DIR' in arg:
        return None
    path = arg.replace('${CMAKE_CURRENT_SOURCE_DIR}', os.path.join(root, folder))
    path = path.replace('${CMAKE_CURRENT_LIST_DIR}', os.path.join(root, folder))
    path = path.replace('${PROJECT_SOURCE_DIR}', root).replace('${CMAKE_SOURCE_DIR}', root)
    if '${' in path:
        return None
    if not os.path.isabs(path):
        path = os.path.join(root, folder, path)
    return os.path.relpath(os.path.normpath(path), root).replace(os.sep, '/')


INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
INCLUDE_KEYWORDS = {'SYSTEM', 'BEFORE', 'AFTER', 'PUBLIC', 'PRIVATE', 'INTERFACE'}


def check_include_paths(root, cmake_files, sources):
    includes = {}  # source path -> names it includes
    for path in sources:
        includes[path] = INCLUDE_LINE.findall(read(root, path))
    found = []
    for cm in cmake_files:
        folder = os.path.dirname(cm)
        if cm.startswith('cmake/'):
            continue  # the helpers' own paths name their caller's folder
        for command, args, line in cmake_calls(read(root, cm)):
            named = []
            if command == 'target_include_directories':
                scope = 'PRIVATE'
                for a in args[1:]:
                    if a in INCLUDE_KEYWORDS:
                        scope = a if a != 'SYSTEM' and a not in ('BEFORE', 'AFTER') else scope
                        continue
                    named.append((a, scope))
            elif command.startswith('dud_') and 'INCLUDES' in args:
                k = args.index('INCLUDES') + 1
                while k < len(args) and not re.fullmatch(r'[A-Z_]+', args[k]):
                    named.append((args[k], 'PRIVATE'))
                    k += 1
            for arg, scope in named:
                target = resolve_cmake_path(root, folder, arg)
                if target is None:
                    continue
                full = os.path.join(root, target)
                headers = set()
                if os.path.isdir(full):
                    for h in walk(full, HEADER_EXTENSIONS):
                        headers.add(h)
                if not headers:
                    found.append(Finding(RULE_INCLUDE, cm, line, '%s holds no header' % arg))
                    continue
                # PRIVATE paths serve the files of this CMake file's folder; the others, anyone's.
                users = [p for p in sources if scope != 'PRIVATE' or folder == '' or p.startswith(folder + '/')]
                if not any(name in headers for p in users for name in includes[p]):
                    found.append(Finding(RULE_INCLUDE, cm, line,
                                         '%s: none of its headers is included by %s' %
                                         (arg, 'the files below ' + folder + '/' if scope == 'PRIVATE' else 'any file')))
    return found


# ---- rule: the map -------------------------------------------------------------------------------

def cmake_targets(root, cmake_files):
    """{target: (cmake file, line, set of our targets it links)} for every target declared in the
    tree, and the set of all their names."""
    targets, links, aliases = {}, {}, {}
    for cm in cmake_files:
        if cm.startswith('cmake/'):
            continue
        for command, args, line in cmake_calls(read(root, cm)):
            if not args:
                continue
            name = args[0]
            if command == 'add_library' and 'ALIAS' in args:
                real = args[args.index('ALIAS') + 1] if args.index('ALIAS') + 1 < len(args) else name
                aliases[name[len('Dud::'):] if name.startswith('Dud::') else name] = real
                continue
            if command in ('dud_add_library', 'dud_add_program') or (
                    command in ('add_library', 'add_executable') and 'ALIAS' not in args and '${' not in name):
                targets.setdefault(name, (cm, line))
                deps = []
                if command.startswith('dud_'):
                    keep = False
                    for a in args[1:]:
                        if re.fullmatch(r'[A-Z_]+', a):
                            keep = a in ('PUBLIC_DEPS', 'PRIVATE_DEPS', 'DEPS')
                        elif keep:
                            deps.append(a)
                links.setdefault(name, []).extend(deps)
            elif command == 'target_link_libraries':
                owner = name[:-len('Objects')] if name.endswith('Objects') else name
                links.setdefault(owner, []).extend(a for a in args[1:] if a not in INCLUDE_KEYWORDS)
    ours = set(targets) | set(aliases)
    result = {}
    for name, where in targets.items():
        linked = set()
        for dep in links.get(name, []):
            dep = dep[len('Dud::'):] if dep.startswith('Dud::') else dep
            if dep.endswith('Objects') and dep[:-len('Objects')] in ours:
                dep = dep[:-len('Objects')]
            if dep in ours and dep != name:
                linked.add(dep)
        result[name] = (where[0], where[1], linked)
    return result, aliases


def markdown_sections(text):
    """{heading: (first line number, lines)} of the '## ' sections."""
    sections, current, start, lines = {}, None, 0, []
    for k, line in enumerate(text.split('\n'), 1):
        if line.startswith('## '):
            if current:
                sections[current] = (start, lines)
            current, start, lines = line[3:].strip(), k + 1, []
        elif current:
            lines.append(line)
    if current:
        sections[current] = (start, lines)
    return sections


def paragraphs(text):
    """(first line, text) of each paragraph and each list item, code blocks and headings left out."""
    result, block, first, fenced = [], [], 0, False

    def close():
        if block:
            result.append((first, ' '.join(s.strip() for s in block)))
        block.clear()

    for k, line in enumerate(text.split('\n'), 1):
        if line.startswith('```'):
            close()
            fenced = not fenced
            continue
        if fenced:
            continue
        if not line.strip() or line.startswith('#') or line.startswith('!['):
            close()
            continue
        if re.match(r'\s*(?:[-*]|\d+\.)\s|\|', line):
            close()  # a list item or a table row stands alone
        if not block:
            first = k
        block.append(line)
    close()
    return result


MAX_PARAGRAPH = 1000
MAP = 'docs/architecture.md'


def check_map(root, cmake_files):
    if not os.path.exists(os.path.join(root, MAP)):
        return [Finding(RULE_MAP, MAP, 0, 'the page is missing')]
    text = read(root, MAP)
    found = []
    for line, para in paragraphs(text):
        if len(para) > MAX_PARAGRAPH:
            found.append(Finding(RULE_MAP, MAP, line, 'a paragraph of %d characters (at most %d)' %
                                 (len(para), MAX_PARAGRAPH)))
    sections = markdown_sections(text)
    if 'Dependency order' not in sections or 'Layout' not in sections:
        return found + [Finding(RULE_MAP, MAP, 0, 'no "Layout" or "Dependency order" section')]
    start, lines = sections['Dependency order']
    items = [(l, t) for l, t in paragraphs('\n'.join(lines)) if re.match(r'[-*]\s', t)]
    items = [(start + l - 1, t) for l, t in items]
    targets, aliases = cmake_targets(root, cmake_files)
    owners = {}  # the line of each target -> the targets it is the line of
    for name, (cm, cm_line, linked) in sorted(targets.items()):
        if not on_map(cm):
            continue
        # Its own line: where it stands before its folder or its links, else the first that names it.
        mine = [(l, t) for l, t in items if re.search(r'`%s`\s*[(:]' % re.escape(name), t)]
        mine = mine or [(l, t) for l, t in items if '`%s`' % name in t]
        if not mine:
            found.append(Finding(RULE_MAP, MAP, start, '`%s` (%s:%d) has no line in "Dependency order"' %
                                 (name, cm, cm_line)))
            continue
        line, item = mine[0]
        owners.setdefault((line, item), []).append(name)
        missing = sorted(d for d in linked if '`%s`' % d not in item)
        if missing:
            found.append(Finding(RULE_MAP, MAP, line, 'the line of `%s` does not name %s, which %s links' %
                                 (name, ', '.join('`%s`' % d for d in missing), cm)))
        if not linked and 'none' not in item:
            found.append(Finding(RULE_MAP, MAP, line, '`%s` links none of ours: its line should say so' % name))
    # The other way: every target of ours a line names is one of its targets or a link of one of them.
    for (line, item), names in sorted(owners.items()):
        accounted = set(names) | {a for a, real in aliases.items() if real in names}
        for name in names:
            accounted |= targets[name][2]
        for named in dict.fromkeys(re.findall(r'`(\w+)`', item)):
            if (named in targets or named in aliases) and named not in accounted:
                found.append(Finding(RULE_MAP, MAP, line, 'the line of %s names `%s`, which %s' %
                                     (', '.join('`%s`' % n for n in names), named,
                                      ' nor '.join(sorted({targets[n][0] for n in names})) + ' does not link')))
    # Every folder with its own CMake file, outside the tests' and benchmarks' own, is in the Layout.
    start, lines = sections['Layout']
    layout = set()
    for l in lines:
        m = re.match(r'([\w./-]+/)\s', l)
        if m:
            layout.add(m.group(1))
    for cm in cmake_files:
        folder = os.path.dirname(cm)
        if not folder or not on_map(cm) or cm.startswith('cmake/'):
            continue
        if folder + '/' not in layout:
            found.append(Finding(RULE_MAP, MAP, start, '%s/ has its own CMake file but no line in "Layout"' % folder))
    return found


# ---- the run -------------------------------------------------------------------------------------

def check(root, number_allowed=NUMBER_READERS_ALLOWED, path_allowed=PATH_SPLITS_ALLOWED,
          picture_homes=PICTURE_BUTTON_HOMES, fenced=FENCED_FOLDERS, fence_allowed=FENCE_ALLOWED,
          page_bases=PAGE_BASES, sheet_bases=SHEET_BASES):
    numbers, paths = Allowed(number_allowed), Allowed(path_allowed)
    fence_used = set()
    sources = walk(root, SOURCE_EXTENSIONS + HEADER_EXTENSIONS)
    tree = Tree(root, sources)
    sources = [p for p in sources if p.endswith(SOURCE_EXTENSIONS)]
    cmake_files = walk(root, names={'CMakeLists.txt'}) + walk(root, ('.cmake',))
    found = []
    for path in sources:
        src = tree.sources[path]
        found += check_number_readers(path, src, numbers)
        found += check_path_splits(path, src, paths)
        found += check_picture_button(path, src, picture_homes)
        found += check_mutexes(path, src)
        found += check_fence(path, tree, fenced, FENCED_PREFIXES, fence_allowed, fence_used)
    classes = Classes(tree)
    found += check_base_derived(tree, classes)
    found += check_page_sheet(tree, classes, page_bases, sheet_bases)
    found += check_include_paths(root, cmake_files, sources)
    found += check_map(root, cmake_files)
    found += numbers.stale('number readers') + paths.stale('path splits')
    found += [Finding(RULE_STALE, where, 0, 'fence entry (%s)' % why)
              for k, (where, why) in enumerate(fence_allowed) if k not in fence_used]
    found += [Finding(RULE_STALE, home, 0, 'the pictureButton home is missing')
              for home in picture_homes if not os.path.isfile(os.path.join(root, home))]
    return found


# ---- self-test -----------------------------------------------------------------------------------

FIXTURE = {
    # The homes: what they hold is no finding.
    'platform/src/LeadingNumber.cpp': 'int leadingInt(const char* s) { int v = 0; v = v * 10 + (*s - 48); return v; }\n',
    'platform/src/PathParts.cpp': 'std::string fileNameOf(std::string_view p) { return std::string(p.substr(p.rfind(\'/\') + 1)); }\n',
    'ui/Parts.cpp': 'QPushButton* pictureButton(QWidget* parent) { return new QPushButton(parent); }\n',
    'lib/CMakeLists.txt': 'dud_add_library(Lib FOLDER lib SOURCES src/a.cpp PUBLIC_DEPS Dud::Base PRIVATE_DEPS Dud::Other)\n'
                          '# target_include_directories(LibObjects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/commented)\n'
                          'target_include_directories(LibObjects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/empty)\n'
                          'target_include_directories(LibObjects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../other/src)\n'
                          'target_include_directories(LibObjects PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../base/src)\n'
                          'target_include_directories(LibObjects PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)\n',
    'lib/empty/readme.txt': 'no headers here\n',
    'other/CMakeLists.txt': 'dud_add_library(Other FOLDER other SOURCES src/b.cpp)\n',
    'other/src/Unused.h': '#pragma once\n',
    'base/CMakeLists.txt': 'dud_add_library(Base FOLDER base SOURCES src/c.cpp)\nadd_library(Dud::Alias ALIAS Base)\n',
    'base/src/Used.h': '#pragma once\n',
    'lib/src/a.cpp': '#include "Used.h"\n'
                     '// std::atoi(text) in a comment, pictureButton(x) { too\n'
                     'const char* kText = "std::atoi(text) and v = v * 10 + d in a literal";\n'
                     'int channel(const char* text) { return std::atoi(text + 2); }\n'
                     'int leadingNumber(const char* s) { int v = 0; while (*s) v = v * 10 + (*s++ - 48); return v; }\n'
                     'int leadingIntOf(std::string_view s) { return dud::platform::leadingInt(s); }\n'
                     'int port(std::string_view s) { return int(s.size()) * 10 + 1; }\n'
                     'std::string name(const std::string& p) { return p.substr(p.rfind(\'/\') + 1); }\n'
                     'std::string cut(const std::string& p, char sep) { return p.substr(0, p.rfind(sep)); }\n'
                     'bool starts(const std::string& p) { return p.rfind("a/b", 0) == 0; }\n'
                     'size_t close(const std::string& t) { return t.rfind("</root>"); }\n'
                     'int allowed(const char* t) { return int(std::strtol(t, nullptr, 10)); } // planted allow\n'
                     'QPushButton* pictureButton(QWidget* parent) { return new QPushButton(parent); }\n'
                     'QPushButton* pictureButton(QWidget* parent);\n'
                     'void use(QWidget* w) { if (pictureButton(w)) { w->show(); } }\n'
                     'constexpr int kHour = 3\'600\'000; // a digit separator is no literal\n'
                     'std::mutex g_loose;\n'
                     'namespace x {\n'
                     'class Worker {\n'
                     '    std::mutex m_bare;\n'
                     '    // Guards m_queue.\n'
                     '    std::mutex m_guarded;\n'
                     '    QMutex m_said; // guards m_list\n'
                     '    int m_other = 0; // an unrelated field\n'
                     '    mutable std::recursive_mutex m_afterOther;\n'
                     '    std::mutex m_fields;\n'
                     '    int m_count = 0; // guarded by m_fields\n'
                     '    void run() { std::mutex local; }\n'
                     '};\n'
                     '}\n',
    'lib/src/readers.cpp': 'int count(const char* t) { int v = 0; std::sscanf(t, "n=%d", &v); return v; }\n'
                           'void word(const char* t, char* w) { sscanf(t, "%15s", w); }\n'
                           'bool whole(std::string_view s, int& v) { return std::from_chars(s.data(), s.data() + s.size(), v).ec == std::errc(); }\n'
                           'const char* leaf(const char* p) { const char* s = std::strrchr(p, \'/\'); return s ? s + 1 : p; }\n'
                           'const char* suffix(const char* p) { return strrchr(p, \'.\'); }\n'
                           'QString last(const QString& p) { return p.section(u\'/\', -1); }\n'
                           'QString first(const QString& p) { return p.section(\'/\', 0, 0); }\n',
    'lib/tests/t.cpp': 'int n(const char* t) { return std::atoi(t); }\n'
                       'void call() { pictureButton(nullptr); }\n'
                       'int m(const char* t) { int v = 0; std::sscanf(t, "%d", &v); return v; }\n',
    # A base, a class derived from it, the base's own source and the derived classes' factory.
    'lib/src/Shape.h': 'class Shape {\npublic:\n    virtual ~Shape();\n    static Shape* make(int kind);\n};\n',
    'lib/src/Circle.h': '#include "Shape.h"\nclass LIB_EXPORT Circle final : public Shape {};\n',
    'lib/src/Shape.cpp': '#include "Shape.h"\n#include "Circle.h"\nShape::~Shape() {}\n',
    'lib/src/ShapeFactory.cpp': '#include "Circle.h"\nShape* Shape::make(int kind) { return kind ? new Circle : nullptr; }\n',
    # A property sheet and its pages.
    'ui/Sheets.h': 'class PropertyPage {};\nclass PropertySheet {};\n',
    'ui/MySheet.h': '#include "Sheets.h"\nclass MySheet : public PropertySheet {\n    void build();\n};\n',
    'ui/MyPage.h': '#include "Sheets.h"\nclass MyPage : public PropertyPage {\n    void apply();\n};\n',
    'ui/MyPage.cpp': '#include "MyPage.h"\n#include "MySheet.h"\nvoid MyPage::apply() { static_cast<MySheet*>(nullptr); }\n',
    'ui/MySheet.cpp': '#include "MySheet.h"\n#include "MyPage.h"\nvoid MySheet::build() { new MyPage; }\n',
    'dev/backup/Worker.cpp': '#include <corvanel/CPlayBack.h>\n',
    'dev/backup/Worker.h': '#pragma once\n#include "Inner.h"\n',
    'dev/backup/Inner.h': '#pragma once\n#include <dovrakin/RemoteRecordings.h>\n',
    'dev/backup/Run.h': '#pragma once\n#include <cstdint>\nint run();\n',
    'dev/src/Wnd.cpp': '#include "Local.h"\n#include <platform/Tick.h>\n// #include <sarnoth/x.h>\n#include <sarnoth/CEnvObj.h>\n',
    'dev/src/Backup.cpp': '#include "backup/Run.h"\n#include "Worker.h"\n',
    'extra/CMakeLists.txt': 'dud_add_library(Extra FOLDER extra SOURCES src/e.cpp PRIVATE_DEPS Dud::Lib)\n',
    'build-x/CMakeCache.txt': '',
    'build-x/gen.cpp': 'int n(const char* t) { return std::atoi(t); }\n',
    'docs/architecture.md': '# Map\n\n## Layout\n\n```\nlib/  Lib\nbase/ Base\nextra/ Extra\nui/   the parts\n' + 'x' * 1200 +
                            '\n```\n\n'
                            '## Dependency order\n\n- `Base` (`base/`, alias `Alias`): none of ours\n- `Lib` (`lib/`): `Base`\n'
                            '- `Extra` (`extra/`): private: `Lib`, `Base`\n- through `Lib` -> `Extra`\n\n'
                            '## More\n\n| a | b |\n|---|---|\n| ' + 'cell ' * 150 + '|\n| ' + 'cell ' * 150 + '|\n\n'
                            + 'word ' * 250 + '\n',
}

# Each planted violation, as (rule, path, text that must stand in the finding); nothing else may be
# found.
EXPECTED = [
    (RULE_NUMBER, 'lib/src/a.cpp', 'std::atoi'),
    (RULE_NUMBER, 'lib/src/a.cpp', 'digits accumulated by hand'),
    (RULE_NUMBER, 'lib/src/a.cpp', 'leadingNumber reads a leading number itself'),
    (RULE_PATH, 'lib/src/a.cpp', "rfind('/')"),
    (RULE_PATH, 'lib/src/a.cpp', 'rfind(sep)'),
    (RULE_PICTURE, 'lib/src/a.cpp', 'pictureButton'),
    (RULE_MUTEX, 'lib/src/a.cpp', 'g_loose'),
    (RULE_MUTEX, 'lib/src/a.cpp', 'm_bare'),
    (RULE_MUTEX, 'lib/src/a.cpp', 'm_afterOther'),
    (RULE_INCLUDE, 'lib/CMakeLists.txt', '/empty holds no header'),
    (RULE_INCLUDE, 'lib/CMakeLists.txt', '../other/src: none of its headers'),
    (RULE_MAP, MAP, '`Other` (other/CMakeLists.txt:1) has no line'),
    (RULE_MAP, MAP, 'does not name `Other`'),
    (RULE_MAP, MAP, 'a paragraph of 1249 characters'),
    (RULE_MAP, MAP, 'other/ has its own CMake file but no line in "Layout"'),
    (RULE_STALE, 'gone/x.cpp', 'never'),
    (RULE_STALE, 'ui/Gone.h', 'pictureButton home is missing'),
    (RULE_FENCE, 'dev/src/Wnd.cpp', '<sarnoth/...>'),
    (RULE_STALE, 'dev/tests/Gone.cpp', 'fence entry'),
    (RULE_NUMBER, 'lib/src/readers.cpp', 'sscanf("%d")'),
    (RULE_NUMBER, 'lib/src/readers.cpp', 'std::from_chars'),
    (RULE_PATH, 'lib/src/readers.cpp', "strrchr(p, '/')"),
    (RULE_PATH, 'lib/src/readers.cpp', "section(u'/', -1)"),
    (RULE_MAP, MAP, 'the line of `Extra` names `Base`, which extra/CMakeLists.txt does not link'),
    (RULE_FENCE, 'dev/src/Backup.cpp', '"Worker.h" reaches <dovrakin/RemoteRecordings.h> through dev/backup/Worker.h -> '
                                       'dev/backup/Inner.h'),
    (RULE_DERIVED, 'lib/src/Shape.cpp', 'includes "Circle.h", which declares Circle derived from it'),
    (RULE_SHEET, 'ui/MyPage.cpp', 'the page MyPage includes "MySheet.h", the header of the sheet MySheet'),
]


def self_test():
    with tempfile.TemporaryDirectory(prefix='tree-rules-') as root:
        for path, text in FIXTURE.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                f.write(text)
        found = check(root, number_allowed=[('lib/src/a.cpp', 'planted allow', 'the fixture\'s own'),
                                            ('gone/x.cpp', 'never', 'a stale entry')],
                      path_allowed=[], picture_homes=['ui/Parts.cpp', 'ui/Gone.h'], fenced=['dev/'],
                      fence_allowed=[('dev/backup/', 'the fixture\'s home'), ('dev/tests/Gone.cpp', 'a stale entry')])
    failures = []
    for rule, path, text in EXPECTED:
        if not any(f.rule == rule and f.path == path and text in str(f) for f in found):
            failures.append('not caught: [%s] %s: %s' % (rule, path, text))
    expected_count = len(EXPECTED)
    if len(found) != expected_count:
        failures.append('%d findings where %d were planted:\n  %s' %
                        (len(found), expected_count, '\n  '.join(str(f) for f in found)))
    for f in failures:
        print(f)
    print('tree rules self-test: %d violations planted, %d problems' % (len(EXPECTED), len(failures)))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == '--self-test':
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    root = os.path.abspath(argv[1])
    found = check(root)
    for f in found:
        print(f)
    print('tree rules: %d findings' % len(found))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
