// The names runs take: in the table, each run's own (its tolve.in's path
// below the folder chosen, or a loose file's name); in the zip, a path that
// any unzipper on any system can create. No two runs share either, without
// regard to case: "A.in" and "a.in" are one file on Windows and macOS.

// The most UTF-8 bytes of one part of a path in the zip: well within the
// 255 bytes systems allow, with room for a " (2)".
const NamePartLimit = 100;

// Controls, the path separators and what Windows forbids in a name.
const ForbiddenInNames = /[\u0000-\u001f\u007f\\/:*?"<>|]/g;
// The devices Windows keeps these names for, with any extension.
const WindowsDeviceNames = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\.|$)/i;

const nameKey = (path) => path.normalize('NFC').toLowerCase();

// The longest start of `text` that takes at most `limit` bytes in UTF-8,
// cut between characters.
function cutToBytes(text, limit) {
    let cut = '';
    let size = 0;
    for (const character of text) {
        const point = character.codePointAt(0);
        const length = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        if (size + length > limit) {
            break;
        }
        cut += character;
        size += length;
    }
    return cut;
}

// One part of a path made safe: each forbidden character "_", a leading
// dot (a hidden file, or "." and "..") "_", trailing dots and blanks (which
// Windows drops) "_", a device's name behind a "_", cut to `limit` bytes.
function safeNamePart(part, limit = NamePartLimit) {
    let safe = part.normalize('NFC').replace(ForbiddenInNames, '_').replace(/^\.+/, '_');
    if (WindowsDeviceNames.test(safe)) {
        safe = `_${safe}`;
    }
    safe = cutToBytes(safe, limit).replace(/[. ]+$/, (tail) => '_'.repeat(tail.length));
    return safe || '_';
}

// Hands out names that differ from every name handed out before (and from
// the reserved ones) without regard to case; a name met again gets " (2)",
// " (3)", ... on its last part. With `safe`, every part is made safe first.
class UniqueNames {
    constructor({ safe, reserved = [] }) {
        this.safe = safe;
        this.used = new Set(reserved.map(nameKey));
    }

    take(parts) {
        const last = parts.length - 1;
        const made = (suffix) => {
            const ends = this.safe ? safeNamePart(parts[last], NamePartLimit - suffix.length) : parts[last];
            return [...parts.slice(0, last).map((part) => (this.safe ? safeNamePart(part) : part)), ends + suffix].join('/');
        };
        let name = made('');
        for (let n = 2; this.used.has(nameKey(name)); ++n) {
            name = made(` (${n})`);
        }
        this.used.add(nameKey(name));
        return name;
    }
}

// The name a run's tolve.out is saved under on its own: the run's path in
// the zip, its folders joined by "_", then "_tolve.out", so that files
// saved from several rows say which run each is and do not take each
// other's place.
const SavedOutSuffix = '_tolve.out';
const SavedNameLimit = 200;

function savedOutName(path) {
    return `${safeNamePart(path, SavedNameLimit - SavedOutSuffix.length)}${SavedOutSuffix}`;
}
