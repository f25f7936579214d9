// One run's directory in memory, as the WASI services see it.

// The bytes a block read takes from a File at a time: the program reads
// 128 bytes a call, and a large tolve.in is never held whole.
const FileBlockSize = 1 << 20;

// One run's directory: a flat set of files by name. A file is either
// bytes in memory (what the program writes, a tolve.out put there
// before the run, typed text) or a File from the user, read in blocks
// and never written.
class RunDirectory {
    constructor(entries, onChange) {
        this.files = new Map();
        this.onChange = onChange;
        for (const [name, content] of Object.entries(entries)) {
            this.files.set(name, content instanceof Uint8Array
                ? { bytes: content, size: content.length }
                : { blob: content, size: content.size, block: null, blockStart: 0 });
        }
    }

    // The one name a path inside the directory designates: "" for the
    // directory itself, null for a path that leaves it or goes through
    // a directory that does not exist.
    static resolve(path) {
        const parts = path.split('/').filter((part) => part !== '' && part !== '.');
        if (parts.some((part) => part === '..') || parts.length > 1) {
            return null;
        }
        return parts.length === 0 ? '' : parts[0];
    }

    resolve(path) { return RunDirectory.resolve(path); }

    truncate(name) {
        this.files.set(name, { bytes: new Uint8Array(64), size: 0 });
        this.onChange({ op: 'truncate', name });
    }

    size(file) { return file.size; }

    read(file, position, target) {
        if (file.bytes) {
            const count = Math.max(0, Math.min(target.length, file.size - position));
            target.set(file.bytes.subarray(position, position + count));
            return count;
        }
        let done = 0;
        while (done < target.length && position + done < file.size) {
            const at = position + done;
            if (file.block === null || at < file.blockStart || at >= file.blockStart + file.block.length) {
                file.blockStart = at - (at % FileBlockSize);
                const slice = file.blob.slice(file.blockStart, file.blockStart + FileBlockSize);
                file.block = new Uint8Array(new FileReaderSync().readAsArrayBuffer(slice));
                if (file.block.length === 0) {
                    break;
                }
            }
            const offset = at - file.blockStart;
            const count = Math.min(target.length - done, file.block.length - offset);
            target.set(file.block.subarray(offset, offset + count), done);
            done += count;
        }
        return done;
    }

    write(name, file, position, source) {
        const end = position + source.length;
        if (end > file.bytes.length) {
            const grown = new Uint8Array(Math.max(end, file.bytes.length * 2));
            grown.set(file.bytes.subarray(0, file.size));
            file.bytes = grown;
        }
        if (position > file.size) {
            file.bytes.fill(0, file.size, position);
        }
        file.bytes.set(source, position);
        file.size = Math.max(file.size, end);
        this.onChange({ op: 'write', name, offset: position, bytes: source.slice() });
    }
}
