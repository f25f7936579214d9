// The page's one script. In the page it builds the form and the results
// table; started again as a Web Worker, it runs the program: one fresh
// instance of the module for each run, over a fresh directory in memory that
// this file's WASI preview 1 services provide. The page never freezes, and
// a Stop ends the worker where it stands.
//
// Everything that comes from outside (file names, file contents, what the
// program writes) reaches the page as text nodes, never as markup.
//
// The worker is made from this function's own text (a Blob), in both forms
// of the page: the script is fetched once, and the single file needs no
// second copy of it.
(function tolvePage() {
    'use strict';

    // ---- Shared by the page and the worker --------------------------------

    // The bytes a block read takes from a File at a time: the program reads
    // 128 bytes a call, and a large tolve.in is never held whole.
    const FileBlockSize = 1 << 20;

    // WASI preview 1 error numbers.
    const Errno = {
        success: 0, acces: 2, badf: 8, exist: 20, inval: 28, io: 29, isdir: 31, noent: 44,
        nosys: 52, notdir: 54, notcapable: 76, spipe: 70,
    };
    const FileType = { characterDevice: 2, directory: 3, regularFile: 4 };
    const OpenFlags = { create: 1, directory: 2, exclusive: 4, truncate: 8 };
    const Rights = { fdRead: 1n << 1n, fdWrite: 1n << 6n };
    const AllRights = (1n << 30n) - 1n;

    class ProgramExit {
        constructor(status) { this.status = status; }
    }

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

    // The WASI preview 1 services of one run: standard input empty, standard
    // output and error collected, handle 3 the run's directory, preopened
    // as ".". Any service the module names and this table lacks answers
    // ENOSYS.
    function wasiServices(directory, getMemory) {
        const stdout = [];
        const stderr = [];
        const handles = new Map([
            [0, { kind: 'input' }],
            [1, { kind: 'output', sink: stdout }],
            [2, { kind: 'output', sink: stderr }],
            [3, { kind: 'directory' }],
        ]);
        let nextHandle = 4;
        // Views of the module's memory, made again only when it has grown
        // (which detaches the buffer they were made on).
        let dataView = null;
        let byteView = null;
        const refresh = () => {
            if (byteView === null || byteView.length === 0) {
                const buffer = getMemory().buffer;
                dataView = new DataView(buffer);
                byteView = new Uint8Array(buffer);
            }
        };
        const view = () => {
            refresh();
            return dataView;
        };
        const bytes = () => {
            refresh();
            return byteView;
        };
        const text = (pointer, length) => new TextDecoder().decode(bytes().subarray(pointer, pointer + length));

        function buffer(iov) {
            const memory = view();
            const pointer = memory.getUint32(iov, true);
            return byteView.subarray(pointer, pointer + memory.getUint32(iov + 4, true));
        }

        function buffers(iovs, count) {
            const memory = view();
            const list = [];
            for (let i = 0; i < count; ++i) {
                const pointer = memory.getUint32(iovs + 8 * i, true);
                const length = memory.getUint32(iovs + 8 * i + 4, true);
                list.push(byteView.subarray(pointer, pointer + length));
            }
            return list;
        }

        function writeFileStat(pointer, fileType, size) {
            const memory = view();
            for (let i = 0; i < 64; i += 8) {
                memory.setBigUint64(pointer + i, 0n, true);
            }
            memory.setUint8(pointer + 16, fileType);
            memory.setBigUint64(pointer + 24, 1n, true);
            memory.setBigUint64(pointer + 32, BigInt(size), true);
        }

        function fileOf(handle) {
            return handle.kind === 'file' ? directory.files.get(handle.name) : null;
        }

        const services = {
            args_sizes_get(countPointer, sizePointer) {
                view().setUint32(countPointer, 1, true);
                view().setUint32(sizePointer, 6, true);
                return Errno.success;
            },
            args_get(argvPointer, bufferPointer) {
                view().setUint32(argvPointer, bufferPointer, true);
                bytes().set([116, 111, 108, 118, 101, 0], bufferPointer);
                return Errno.success;
            },
            environ_sizes_get(countPointer, sizePointer) {
                view().setUint32(countPointer, 0, true);
                view().setUint32(sizePointer, 0, true);
                return Errno.success;
            },
            environ_get() { return Errno.success; },
            clock_res_get(id, resultPointer) {
                view().setBigUint64(resultPointer, 1000n, true);
                return Errno.success;
            },
            clock_time_get(id, precision, resultPointer) {
                const nanoseconds = id === 0
                    ? BigInt(Date.now()) * 1000000n
                    : BigInt(Math.round(performance.now() * 1e6));
                view().setBigUint64(resultPointer, nanoseconds, true);
                return Errno.success;
            },
            random_get(pointer, length) {
                for (let at = 0; at < length; at += 65536) {
                    crypto.getRandomValues(bytes().subarray(pointer + at, pointer + Math.min(length, at + 65536)));
                }
                return Errno.success;
            },
            sched_yield() { return Errno.success; },
            proc_exit(status) { throw new ProgramExit(status); },

            fd_prestat_get(fd, pointer) {
                if (fd !== 3 || !handles.has(3)) {
                    return Errno.badf;
                }
                view().setUint8(pointer, 0);
                view().setUint32(pointer + 4, 1, true);
                return Errno.success;
            },
            fd_prestat_dir_name(fd, pointer, length) {
                if (fd !== 3 || !handles.has(3)) {
                    return Errno.badf;
                }
                if (length < 1) {
                    return Errno.inval;
                }
                bytes()[pointer] = 46;  // "."
                return Errno.success;
            },
            fd_fdstat_get(fd, pointer) {
                const handle = handles.get(fd);
                if (!handle) {
                    return Errno.badf;
                }
                const type = handle.kind === 'file' ? FileType.regularFile
                    : handle.kind === 'directory' ? FileType.directory : FileType.characterDevice;
                const memory = view();
                memory.setUint8(pointer, type);
                memory.setUint16(pointer + 2, 0, true);
                memory.setBigUint64(pointer + 8, handle.rights ?? AllRights, true);
                memory.setBigUint64(pointer + 16, AllRights, true);
                return Errno.success;
            },
            fd_fdstat_set_flags(fd) { return handles.has(fd) ? Errno.success : Errno.badf; },
            fd_filestat_get(fd, pointer) {
                const handle = handles.get(fd);
                if (!handle) {
                    return Errno.badf;
                }
                if (handle.kind === 'file') {
                    writeFileStat(pointer, FileType.regularFile, directory.size(fileOf(handle)));
                } else {
                    writeFileStat(pointer, handle.kind === 'directory' ? FileType.directory : FileType.characterDevice, 0);
                }
                return Errno.success;
            },
            path_filestat_get(fd, flags, pathPointer, pathLength, pointer) {
                if (handles.get(fd)?.kind !== 'directory') {
                    return Errno.badf;
                }
                const name = RunDirectory.resolve(text(pathPointer, pathLength));
                if (name === '') {
                    writeFileStat(pointer, FileType.directory, 0);
                    return Errno.success;
                }
                const file = name === null ? null : directory.files.get(name);
                if (!file) {
                    return Errno.noent;
                }
                writeFileStat(pointer, FileType.regularFile, directory.size(file));
                return Errno.success;
            },
            path_readlink(fd, pathPointer, pathLength) {
                if (handles.get(fd)?.kind !== 'directory') {
                    return Errno.badf;
                }
                const name = RunDirectory.resolve(text(pathPointer, pathLength));
                return name !== null && (name === '' || directory.files.has(name)) ? Errno.inval : Errno.noent;
            },
            path_open(fd, dirflags, pathPointer, pathLength, oflags, rightsBase, rightsInheriting, fdflags, resultPointer) {
                if (handles.get(fd)?.kind !== 'directory') {
                    return Errno.badf;
                }
                const name = RunDirectory.resolve(text(pathPointer, pathLength));
                if (name === null) {
                    return Errno.noent;
                }
                const wantsWrite = (rightsBase & Rights.fdWrite) !== 0n || (oflags & OpenFlags.truncate) !== 0;
                if (name === '') {
                    if (wantsWrite || (oflags & OpenFlags.create) !== 0) {
                        return Errno.isdir;
                    }
                    handles.set(nextHandle, { kind: 'directory' });
                } else {
                    if ((oflags & OpenFlags.directory) !== 0) {
                        return directory.files.has(name) ? Errno.notdir : Errno.noent;
                    }
                    let file = directory.files.get(name);
                    if (file && (oflags & OpenFlags.exclusive) !== 0 && (oflags & OpenFlags.create) !== 0) {
                        return Errno.exist;
                    }
                    if (!file && (oflags & OpenFlags.create) === 0) {
                        return Errno.noent;
                    }
                    if (file && file.blob && wantsWrite) {
                        return Errno.acces;
                    }
                    if (!file || (oflags & OpenFlags.truncate) !== 0) {
                        directory.truncate(name);
                        file = directory.files.get(name);
                    }
                    handles.set(nextHandle, {
                        kind: 'file', name, position: 0, rights: rightsBase & AllRights,
                        canRead: (rightsBase & Rights.fdRead) !== 0n, canWrite: (rightsBase & Rights.fdWrite) !== 0n,
                        append: (fdflags & 1) !== 0,
                    });
                }
                view().setUint32(resultPointer, nextHandle, true);
                nextHandle += 1;
                return Errno.success;
            },
            fd_read(fd, iovs, count, resultPointer) {
                const handle = handles.get(fd);
                if (!handle) {
                    return Errno.badf;
                }
                if (handle.kind === 'directory') {
                    return Errno.isdir;
                }
                let total = 0;
                if (handle.kind === 'file') {
                    if (!handle.canRead) {
                        return Errno.badf;
                    }
                    const file = fileOf(handle);
                    try {
                        for (const target of count === 1 ? [buffer(iovs)] : buffers(iovs, count)) {
                            const got = directory.read(file, handle.position, target);
                            handle.position += got;
                            total += got;
                            if (got < target.length) {
                                break;
                            }
                        }
                    } catch (error) {
                        return Errno.io;  // the File changed or vanished on the user's disk
                    }
                } else if (handle.kind === 'output') {
                    return Errno.badf;
                }
                view().setUint32(resultPointer, total, true);
                return Errno.success;
            },
            fd_write(fd, iovs, count, resultPointer) {
                const handle = handles.get(fd);
                if (!handle) {
                    return Errno.badf;
                }
                if (handle.kind === 'directory') {
                    return Errno.isdir;
                }
                if (handle.kind === 'input') {
                    return Errno.badf;
                }
                let total = 0;
                const file = fileOf(handle);
                if (file && !handle.canWrite) {
                    return Errno.badf;
                }
                for (const source of buffers(iovs, count)) {
                    if (file) {
                        if (handle.append) {
                            handle.position = file.size;
                        }
                        directory.write(handle.name, file, handle.position, source);
                        handle.position += source.length;
                    } else {
                        handle.sink.push(source.slice());
                    }
                    total += source.length;
                }
                view().setUint32(resultPointer, total, true);
                return Errno.success;
            },
            fd_seek(fd, offset, whence, resultPointer) {
                const handle = handles.get(fd);
                if (!handle) {
                    return Errno.badf;
                }
                if (handle.kind !== 'file') {
                    return Errno.spipe;
                }
                const base = whence === 0 ? 0 : whence === 1 ? handle.position : whence === 2 ? directory.size(fileOf(handle)) : NaN;
                const position = base + Number(offset);
                if (!Number.isSafeInteger(position) || position < 0) {
                    return Errno.inval;
                }
                handle.position = position;
                view().setBigUint64(resultPointer, BigInt(position), true);
                return Errno.success;
            },
            fd_tell(fd, resultPointer) {
                const handle = handles.get(fd);
                if (!handle) {
                    return Errno.badf;
                }
                if (handle.kind !== 'file') {
                    return Errno.spipe;
                }
                view().setBigUint64(resultPointer, BigInt(handle.position), true);
                return Errno.success;
            },
            fd_close(fd) {
                if (!handles.delete(fd)) {
                    return Errno.badf;
                }
                return Errno.success;
            },
        };
        return { services, stdout, stderr };
    }

    function joined(chunks) {
        const all = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
        let at = 0;
        for (const chunk of chunks) {
            all.set(chunk, at);
            at += chunk.length;
        }
        return all;
    }

    // One run of the program: a fresh instance over a fresh directory. Every
    // change to the directory is reported as it happens, so that whoever
    // watches knows what a break at that moment would leave.
    //
    // With `breakFlag` (an Int32Array over shared memory) a user break is
    // delivered the way a signal is on other hosts: at the program's next
    // call into the host, the module's tolve_user_break runs from inside
    // that call, and the program's own termination sequence closes the
    // files and ends with 255. It answers 1 when the program is ending
    // already (the break changes nothing), and 0 when the program has not
    // yet taken over its breaks: then the run ends here, with 255.
    function runProgram(module, entries, onChange, breakFlag) {
        const directory = new RunDirectory(entries, onChange);
        let memory = null;
        let instance = null;
        const { services, stdout, stderr } = wasiServices(directory, () => memory);
        const takeBreak = () => {
            Atomics.store(breakFlag, 0, 0);
            const deliver = instance.exports.tolve_user_break;
            if (typeof deliver !== 'function' || deliver() !== 1) {
                throw new ProgramExit(255);
            }
        };
        const imports = {};
        for (const wanted of WebAssembly.Module.imports(module)) {
            if (wanted.kind !== 'function') {
                continue;
            }
            const service = wanted.module === 'wasi_snapshot_preview1' && services[wanted.name]
                ? services[wanted.name]
                : () => Errno.nosys;
            imports[wanted.module] ??= {};
            // No service takes more than nine arguments.
            imports[wanted.module][wanted.name] = breakFlag
                ? (a, b, c, d, e, f, g, h, i) => {
                    if (Atomics.load(breakFlag, 0) !== 0) {
                        takeBreak();
                    }
                    return service(a, b, c, d, e, f, g, h, i);
                }
                : service;
        }
        const started = performance.now();
        let status = 0;
        let crash = null;
        try {
            instance = new WebAssembly.Instance(module, imports);
            memory = instance.exports.memory;
            instance.exports._start();
        } catch (error) {
            if (error instanceof ProgramExit) {
                status = error.status;
            } else {
                crash = String(error && error.message ? error.message : error);
            }
        }
        return {
            status, crash, milliseconds: performance.now() - started,
            stdout: joined(stdout), stderr: joined(stderr),
        };
    }

    // ---- The worker ---------------------------------------------------------

    function workerMain() {
        let module = null;
        let breakFlag = null;
        self.onmessage = (event) => {
            const message = event.data;
            if (message.type === 'module') {
                module = message.module instanceof WebAssembly.Module
                    ? message.module
                    : new WebAssembly.Module(message.bytes);
                breakFlag = message.breakFlag || null;
            } else if (message.type === 'run') {
                const result = runProgram(module, message.entries, (change) => {
                    self.postMessage({ type: 'change', id: message.id, change });
                }, breakFlag);
                self.postMessage({ type: 'exit', id: message.id, result });
            }
        };
    }

    if (typeof document === 'undefined') {
        if (typeof WorkerGlobalScope !== 'undefined') {
            workerMain();
        }
        return;
    }

    // ---- The page -----------------------------------------------------------

    const ownScript = document.currentScript;

    // The workers, each running one program at a time; a Stop ends them.
    const pool = {
        module: null,
        workers: [],
        size: Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1)),
    };

    function workerUrl() {
        if (!pool.workerUrl) {
            pool.workerUrl = URL.createObjectURL(new Blob([`(${tolvePage})();\n`], { type: 'text/javascript' }));
        }
        return pool.workerUrl;
    }

    // A worker starts at once and gets the module when it is compiled; it
    // takes a run from then on, even before it has started, since a worker
    // takes its messages in order. Where the page may share memory with it
    // (a page served cross-origin isolated), a flag in shared memory carries
    // a user break into the running program; elsewhere a Stop ends the
    // worker.
    const canShare = typeof SharedArrayBuffer === 'function' && self.crossOriginIsolated === true;

    function startWorker() {
        const worker = {
            thread: new Worker(workerUrl()), run: null, hasModule: false,
            breakFlag: canShare ? new Int32Array(new SharedArrayBuffer(4)) : null,
        };
        worker.thread.onmessage = (event) => onWorkerMessage(worker, event.data);
        // A worker that fails (out of memory, say) is replaced; its run, if
        // it had one, is reported as a crash.
        worker.thread.onerror = (event) => {
            event.preventDefault();
            retireWorker(worker);
            if (worker.run) {
                const empty = new Uint8Array(0);
                finishRun(worker, {
                    crash: event.message || 'the worker failed', stdout: empty, stderr: empty,
                    milliseconds: performance.now() - worker.run.started,
                });
            }
        };
        pool.workers.push(worker);
        if (pool.module) {
            sendModule(worker);
        }
        return worker;
    }

    function retireWorker(worker) {
        worker.thread.terminate();
        pool.workers.splice(pool.workers.indexOf(worker), 1);
        if (pool.workers.length === 0) {
            startWorker();
        }
    }

    function sendModule(worker) {
        if (worker.hasModule) {
            return;
        }
        worker.hasModule = true;
        try {
            worker.thread.postMessage({ type: 'module', module: pool.module, breakFlag: worker.breakFlag });
        } catch (error) {
            // A browser that cannot hand a compiled module to a worker gets
            // the bytes to compile there.
            worker.breakFlag = null;
            worker.thread.postMessage({ type: 'module', bytes: pool.moduleBytes });
        }
    }

    // The module: the served page fetches it from beside its script (the
    // page's preload has started that beside the script's own fetch;
    // whatever type the server gives it), the single file holds it in
    // base64, at its end. It is compiled at once and synchronously, which
    // takes about a millisecond for a module of this size; an asynchronous
    // compile ends only in a task of the page's own thread, which the page's
    // layout may hold for tens of milliseconds. Every worker gets it as soon
    // as it is there.
    function compiled(bytes) {
        pool.moduleBytes = bytes;
        pool.module = new WebAssembly.Module(bytes);
        performance.mark('tolve-module-compiled');
        for (const worker of pool.workers) {
            sendModule(worker);
        }
        return pool.module;
    }

    async function compileServed() {
        const response = await fetch(new URL('tolve.wasm', ownScript.src));
        if (!response.ok) {
            throw new Error(`tolve.wasm: ${response.status}`);
        }
        return compiled(new Uint8Array(await response.arrayBuffer()));
    }

    // The first worker starts before anything else the script does, and the
    // module's fetch right after it. A worker takes some twenty milliseconds
    // to start, and its start needs the page's own thread twice (to start
    // its thread, and to hand it the messages sent before it ran), which the
    // page's layout holds for ten milliseconds at a time. The served page's
    // script is deferred: it runs once the page has been read, which is
    // mostly laid out by then. The single file's runs at once, while the
    // rest of the file is read.
    try {
        startWorker();
    } catch (error) {
        // start() tries again, and says why when it cannot.
    }
    const servedModule = ownScript.src ? compileServed().catch((error) => error) : null;

    // The CRC-32 of the zip format (the reflected polynomial EDB88320).
    const CrcTable = (() => {
        const table = new Uint32Array(256);
        for (let n = 0; n < 256; ++n) {
            let c = n;
            for (let k = 0; k < 8; ++k) {
                c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
            }
            table[n] = c >>> 0;
        }
        return table;
    })();

    function crc32(data) {
        let crc = 0xFFFFFFFF;
        for (let i = 0; i < data.length; ++i) {
            crc = CrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >>> 8);
        }
        return (crc ^ 0xFFFFFFFF) >>> 0;
    }

    // A zip of stored (uncompressed) entries, names in UTF-8.
    function storedZip(entries, when) {
        const encoder = new TextEncoder();
        const dosTime = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
        const dosDate = ((Math.max(1980, when.getFullYear()) - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
        const parts = [];
        const central = [];
        let offset = 0;
        for (const entry of entries) {
            const name = encoder.encode(entry.name);
            const crc = crc32(entry.data);
            const local = new DataView(new ArrayBuffer(30));
            local.setUint32(0, 0x04034B50, true);
            local.setUint16(4, 10, true);
            local.setUint16(6, 0x0800, true);
            local.setUint16(8, 0, true);
            local.setUint16(10, dosTime, true);
            local.setUint16(12, dosDate, true);
            local.setUint32(14, crc, true);
            local.setUint32(18, entry.data.length, true);
            local.setUint32(22, entry.data.length, true);
            local.setUint16(26, name.length, true);
            local.setUint16(28, 0, true);
            parts.push(new Uint8Array(local.buffer), name, entry.data);
            const record = new DataView(new ArrayBuffer(46));
            record.setUint32(0, 0x02014B50, true);
            record.setUint16(4, 0x031E, true);
            record.setUint16(6, 10, true);
            record.setUint16(8, 0x0800, true);
            record.setUint16(10, 0, true);
            record.setUint16(12, dosTime, true);
            record.setUint16(14, dosDate, true);
            record.setUint32(16, crc, true);
            record.setUint32(20, entry.data.length, true);
            record.setUint32(24, entry.data.length, true);
            record.setUint16(28, name.length, true);
            record.setUint32(38, 0o100644 << 16, true);
            record.setUint32(42, offset, true);
            central.push(new Uint8Array(record.buffer), name);
            offset += 30 + name.length + entry.data.length;
        }
        const centralSize = central.reduce((sum, part) => sum + part.length, 0);
        const end = new DataView(new ArrayBuffer(22));
        end.setUint32(0, 0x06054B50, true);
        end.setUint16(8, entries.length, true);
        end.setUint16(10, entries.length, true);
        end.setUint32(12, centralSize, true);
        end.setUint32(16, offset, true);
        return joined([...parts, ...central, new Uint8Array(end.buffer)]);
    }

    const $ = (id) => document.getElementById(id);

    // Bytes as text a reader can see: printable ASCII as it is, CR and LF
    // as marked words, every other byte as its hexadecimal value.
    function showBytes(target, data) {
        target.replaceChildren();
        let run = '';
        const flush = () => {
            if (run) {
                target.append(document.createTextNode(run));
                run = '';
            }
        };
        const mark = (label, title) => {
            flush();
            const span = document.createElement('span');
            span.className = 'byte';
            span.textContent = label;
            span.title = title;
            target.append(span);
        };
        for (const byte of data) {
            if (byte === 13) {
                mark('CR', 'carriage return, byte 13');
            } else if (byte === 10) {
                mark('LF', 'line feed, byte 10');
            } else if (byte >= 32 && byte < 127) {
                run += String.fromCharCode(byte);
            } else {
                mark(byte.toString(16).toUpperCase().padStart(2, '0'), `byte ${byte}`);
            }
        }
        flush();
    }

    function say(text) {
        $('status').textContent = text;
    }

    function encodedText(text) {
        const lineEnd = document.querySelector('input[name="line-end"]:checked').value === 'crlf' ? '\r\n' : '\n';
        return new TextEncoder().encode(text.replace(/\r\n?|\n/g, lineEnd));
    }

    const batch = { runs: [], queue: [], active: 0, id: 0, stopped: false };

    function onWorkerMessage(worker, message) {
        const run = worker.run;
        if (!run || run.id !== message.id) {
            return;
        }
        if (message.type === 'change') {
            applyChange(run.directory, message.change);
        } else if (message.type === 'exit') {
            finishRun(worker, message.result);
        }
    }

    function applyChange(directory, change) {
        if (change.op === 'truncate') {
            directory.set(change.name, new Uint8Array(0));
        } else if (change.op === 'write') {
            const old = directory.get(change.name) || new Uint8Array(0);
            const grown = new Uint8Array(Math.max(old.length, change.offset + change.bytes.length));
            grown.set(old);
            grown.set(change.bytes, change.offset);
            directory.set(change.name, grown);
        }
    }

    function dispatch() {
        while (batch.queue.length > 0) {
            let worker = pool.workers.find((candidate) => candidate.hasModule && !candidate.run);
            if (!worker) {
                while (pool.workers.length < Math.min(pool.size, batch.queue.length + batch.active)) {
                    startWorker();
                }
                return;
            }
            const run = batch.queue.shift();
            worker.run = run;
            run.state = 'running';
            batch.active += 1;
            showRun(run);
            if (worker.breakFlag) {
                Atomics.store(worker.breakFlag, 0, 0);
            }
            worker.thread.postMessage({ type: 'run', id: run.id, entries: run.entries });
        }
    }

    function finishRun(worker, result) {
        const run = worker.run;
        worker.run = null;
        batch.active -= 1;
        run.state = 'done';
        run.result = result;
        result.stopped = run.stopping === true;
        showRun(run);
        dispatch();
        if (batch.active === 0 && batch.queue.length === 0) {
            batchDone();
        }
    }

    // Stop: every running program ends as a user break, and runs not yet
    // started are not started. Through the shared flag the program ends
    // itself, as it does on a break elsewhere. Without it, or when the
    // program does not end soon after, the worker is ended where it stands:
    // the directory keeps what the program had written by then (the page
    // saw every change as it was made), the status is 255 and there is no
    // message, as after a break at that moment.
    const BreakGrace = 500;

    function stopAll() {
        const running = batch.active;
        batch.stopped = true;
        for (const run of batch.queue) {
            run.state = 'not run';
            showRun(run);
        }
        batch.queue = [];
        $('stop').disabled = true;
        for (const worker of [...pool.workers]) {
            const run = worker.run;
            if (!run || run.stopping) {
                continue;
            }
            run.stopping = true;
            if (worker.breakFlag) {
                Atomics.store(worker.breakFlag, 0, 1);
                setTimeout(() => {
                    if (worker.run === run) {
                        endWorker(worker);
                    }
                }, BreakGrace);
            } else {
                endWorker(worker);
            }
        }
        if (running === 0) {
            batchDone();
        }
    }

    function endWorker(worker) {
        retireWorker(worker);
        const empty = new Uint8Array(0);
        finishRun(worker, { status: 255, stdout: empty, stderr: empty, milliseconds: performance.now() - worker.run.started });
    }

    function batchDone() {
        $('stop').disabled = true;
        $('run').disabled = false;
        const done = batch.runs.filter((run) => run.state === 'done');
        const zero = done.filter((run) => run.result.status === 0 && !run.result.crash).length;
        $('save-all').disabled = !batch.runs.some((run) => run.directory.has('tolve.out'));
        const stopped = batch.stopped ? ' Stopped by the user.' : '';
        if (batch.runs.length === 1 && done.length === 1) {
            const result = done[0].result;
            say(result.crash ? `The program crashed: ${result.crash}.`
                : `Finished with exit status ${result.status}.${stopped}`);
        } else {
            say(`Finished ${done.length} of ${batch.runs.length} runs, ${zero} with exit status 0.${stopped}`);
        }
        performance.mark('tolve-batch-done');
    }

    function startBatch(sources) {
        if (!pool.module) {
            say('The program is still loading.');
            return;
        }
        const existingOut = $('existing-out').checked ? encodedText($('existing-out-text').value) : null;
        batch.id += 1;
        batch.stopped = false;
        batch.runs = sources.map((source, index) => {
            const entries = {};
            if (source.content !== null) {
                entries['tolve.in'] = source.content;
            }
            if (existingOut) {
                entries['tolve.out'] = existingOut.slice();
            }
            const directory = new Map();
            if (existingOut) {
                directory.set('tolve.out', existingOut.slice());
            }
            return {
                id: `${batch.id}.${index}`, label: source.label, entries, directory,
                state: 'waiting', result: null, row: null, started: 0,
            };
        });
        batch.queue = [...batch.runs];
        batch.active = 0;
        buildTable();
        $('run').disabled = true;
        $('stop').disabled = false;
        $('save-all').disabled = true;
        say(batch.runs.length === 1 ? 'Running.' : `Running ${batch.runs.length} files.`);
        dispatch();
    }

    function buildTable() {
        const body = $('results-body');
        body.replaceChildren();
        for (const run of batch.runs) {
            const row = document.createElement('tr');
            row.setAttribute('role', 'row');
            const header = document.createElement('th');
            header.scope = 'row';
            header.setAttribute('role', 'rowheader');
            header.className = 'name';
            header.textContent = run.label;
            row.append(header);
            const labels = { out: 'tolve.out', message: 'Message', status: 'Exit status', time: 'Time', save: 'Save' };
            for (const kind of ['out', 'message', 'status', 'time', 'save']) {
                const cell = document.createElement('td');
                cell.setAttribute('role', 'cell');
                cell.className = kind;
                cell.dataset.label = labels[kind];
                row.append(cell);
            }
            run.row = row;
            body.append(row);
            showRun(run);
        }
        $('results').hidden = false;
    }

    function showRun(run) {
        const cells = run.row ? run.row.children : null;
        if (!cells) {
            return;
        }
        if (run.state === 'running') {
            run.started = performance.now();
        }
        const [, out, message, status, time, save] = cells;
        save.replaceChildren();
        if (run.state !== 'done') {
            out.textContent = '';
            message.textContent = '';
            status.textContent = run.state === 'not run' ? 'not run' : run.state === 'running' ? 'running' : 'waiting';
            time.textContent = '';
            return;
        }
        const result = run.result;
        const produced = run.directory.get('tolve.out');
        if (produced === undefined) {
            out.replaceChildren(note('no file'));
        } else if (produced.length === 0) {
            out.replaceChildren(note('empty'));
        } else {
            showBytes(out, produced);
        }
        if (result.crash) {
            message.textContent = `The program crashed: ${result.crash}`;
            status.textContent = 'none';
        } else {
            if (result.stdout.length > 0) {
                showBytes(message, result.stdout);
            } else {
                message.replaceChildren(note(result.stopped ? 'none (stopped)' : 'none'));
            }
            status.textContent = String(result.status);
        }
        time.textContent = `${result.milliseconds.toFixed(1)} ms`;
        if (produced !== undefined) {
            const button = document.createElement('button');
            button.type = 'button';
            button.textContent = 'Save';
            button.setAttribute('aria-label', `Save tolve.out of ${run.label}`);
            button.addEventListener('click', () => saveBytes(produced, 'tolve.out', 'application/octet-stream'));
            save.append(button);
        }
        if (run === batch.runs[0]) {
            performance.mark('tolve-first-result');
        }
    }

    function note(text) {
        const span = document.createElement('span');
        span.className = 'note';
        span.textContent = text;
        return span;
    }

    function saveBytes(data, name, type) {
        const url = URL.createObjectURL(new Blob([data], { type }));
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    // A name for each run's tolve.out inside the zip: the run's own folder,
    // named after its tolve.in, made safe for any unzipper and unique.
    function zipEntries() {
        const used = new Set();
        const entries = [];
        for (const run of batch.runs) {
            const data = run.directory.get('tolve.out');
            if (data === undefined) {
                continue;
            }
            let base = run.label.replace(/[\u0000-\u001f\u007f/\\:*?"<>|]/g, '_').replace(/^\.+/, '_').slice(0, 100) || '_';
            let folder = base;
            for (let n = 2; used.has(folder.toLowerCase()); ++n) {
                folder = `${base} (${n})`;
            }
            used.add(folder.toLowerCase());
            entries.push({ name: `${folder}/tolve.out`, data });
        }
        return entries;
    }

    function chosenFiles() {
        return [...($('files').files || [])].map((file) => ({ label: file.name, content: file }));
    }

    function onRun() {
        const source = document.querySelector('input[name="source"]:checked').value;
        if (source === 'text') {
            startBatch([{ label: 'typed text', content: encodedText($('text').value) }]);
        } else if (source === 'none') {
            startBatch([{ label: 'no tolve.in', content: null }]);
        } else {
            const files = pool.dropped || chosenFiles();
            if (files.length === 0) {
                say('No file chosen: choose or drop one or more tolve.in files first.');
                $('files').focus();
                return;
            }
            startBatch(files);
        }
    }

    function setFiles(files, how) {
        pool.dropped = how === 'dropped' ? files : null;
        $('source-files').checked = true;
        updateSource();
        const names = files.length === 1 ? `1 file ${how}` : `${files.length} files ${how}`;
        $('files-chosen').textContent = files.length ? `${names}. Each runs as its own program.` : '';
        say(files.length ? `${names}. Press Run.` : 'No file chosen.');
    }

    function updateSource() {
        const source = document.querySelector('input[name="source"]:checked').value;
        $('text-part').hidden = source !== 'text';
        $('files-part').hidden = source !== 'files';
        $('existing-out-text').disabled = !$('existing-out').checked;
    }

    function base64Bytes(text) {
        if (typeof Uint8Array.fromBase64 === 'function') {
            return Uint8Array.fromBase64(text);  // it skips the line ends
        }
        const binary = atob(text.replace(/\s+/g, ''));
        const data = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; ++i) {
            data[i] = binary.charCodeAt(i);
        }
        return data;
    }

    async function compileModule() {
        const embedded = $('tolve-module');
        if (embedded) {
            return compiled(base64Bytes(embedded.textContent));
        }
        const module = await (servedModule || compileServed());
        if (module instanceof Error) {
            throw module;
        }
        return module;
    }

    async function start() {
        for (const radio of document.querySelectorAll('input[name="source"]')) {
            radio.addEventListener('change', updateSource);
        }
        $('existing-out').addEventListener('change', updateSource);
        $('files').addEventListener('change', () => setFiles(chosenFiles(), 'chosen'));
        $('run').addEventListener('click', onRun);
        $('stop').addEventListener('click', stopAll);
        $('save-all').addEventListener('click', () => {
            saveBytes(storedZip(zipEntries(), new Date()), 'tolve-out.zip', 'application/zip');
        });
        // Files may be dropped anywhere on the page; the box shows where.
        const drop = $('drop');
        const carriesFiles = (event) => [...(event.dataTransfer?.types || [])].includes('Files');
        document.addEventListener('dragover', (event) => {
            if (carriesFiles(event)) {
                event.preventDefault();
                event.dataTransfer.dropEffect = 'copy';
                drop.classList.add('over');
            }
        });
        document.addEventListener('dragleave', (event) => {
            if (event.relatedTarget === null) {
                drop.classList.remove('over');
            }
        });
        document.addEventListener('drop', (event) => {
            drop.classList.remove('over');
            if (carriesFiles(event)) {
                event.preventDefault();
                setFiles([...event.dataTransfer.files].map((file) => ({ label: file.name, content: file })), 'dropped');
            }
        });
        updateSource();
        try {
            await compileModule();
        } catch (error) {
            say(location.protocol === 'file:'
                ? 'This page cannot load tolve.wasm from a folder on disk: open tolve-page.html instead, or serve this folder.'
                : `The program could not be loaded: ${error.message}`);
            return;
        }
        try {
            if (pool.workers.length === 0) {
                startWorker();
            }
        } catch (error) {
            say(`The program cannot run here: ${error.message}`);
            return;
        }
        $('run').disabled = false;
        say('Ready.');
    }

    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', start);
    } else {
        start();
    }
})();
