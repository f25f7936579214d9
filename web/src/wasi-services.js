// The WASI preview 1 services of one run, over a directory of the caller's
// (run-directory.js holds the page's) and a module's memory. Nothing here
// knows of the page or of the worker: what it needs from outside is the
// directory's small interface (resolve, files, size, read, write, truncate)
// and a function that gives the module's memory. What the services share
// with the Node runner's (the numbers, the memory views, vectors of
// buffers, the handle table, and the services that know nothing of files)
// is node/lib/wasi_core.js, which the page's build puts before this file.

// The WASI preview 1 services of one run: standard input empty, standard
// output and error collected, handle 3 the run's directory, preopened
// as ".". Any service the module names and this table lacks answers
// ENOSYS.
function wasiServices(directory, getMemory) {
    const stdout = [];
    const stderr = [];
    const views = new MemoryViews(getMemory);
    const handles = new HandleTable([
        [0, { kind: 'input' }],
        [1, { kind: 'output', sink: stdout }],
        [2, { kind: 'output', sink: stderr }],
        [3, { kind: 'directory', preopen: '.' }],
    ]);
    const text = (pointer, length) => new TextDecoder().decode(views.bytes().subarray(pointer, pointer + length));

    function writeFileStat(pointer, fileType, size) {
        const memory = views.data();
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
        ...sharedServices({
            views,
            handles,
            args: () => ['tolve'],
            env: () => [],
            monotonicNanoseconds: () => BigInt(Math.round(performance.now() * 1e6)),
            // At most 65,536 bytes a call.
            fillRandom: (bytes) => {
                for (let at = 0; at < bytes.length; at += 65536) {
                    crypto.getRandomValues(bytes.subarray(at, at + 65536));
                }
            },
        }),

        fd_fdstat_get(fd, pointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return ERRNO.EBADF;
            }
            const type = handle.kind === 'file' ? FILETYPE.REGULAR_FILE
                : handle.kind === 'directory' ? FILETYPE.DIRECTORY : FILETYPE.CHARACTER_DEVICE;
            const memory = views.data();
            memory.setUint8(pointer, type);
            memory.setUint16(pointer + 2, 0, true);
            memory.setBigUint64(pointer + 8, handle.rights ?? RIGHTS_ALL, true);
            memory.setBigUint64(pointer + 16, RIGHTS_ALL, true);
            return ERRNO.SUCCESS;
        },
        fd_fdstat_set_flags(fd) { return handles.has(fd) ? ERRNO.SUCCESS : ERRNO.EBADF; },
        fd_filestat_get(fd, pointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return ERRNO.EBADF;
            }
            if (handle.kind === 'file') {
                writeFileStat(pointer, FILETYPE.REGULAR_FILE, directory.size(fileOf(handle)));
            } else {
                writeFileStat(pointer, handle.kind === 'directory' ? FILETYPE.DIRECTORY : FILETYPE.CHARACTER_DEVICE, 0);
            }
            return ERRNO.SUCCESS;
        },
        path_filestat_get(fd, flags, pathPointer, pathLength, pointer) {
            if (handles.get(fd)?.kind !== 'directory') {
                return ERRNO.EBADF;
            }
            const name = directory.resolve(text(pathPointer, pathLength));
            if (name === '') {
                writeFileStat(pointer, FILETYPE.DIRECTORY, 0);
                return ERRNO.SUCCESS;
            }
            const file = name === null ? null : directory.files.get(name);
            if (!file) {
                return ERRNO.ENOENT;
            }
            writeFileStat(pointer, FILETYPE.REGULAR_FILE, directory.size(file));
            return ERRNO.SUCCESS;
        },
        path_readlink(fd, pathPointer, pathLength) {
            if (handles.get(fd)?.kind !== 'directory') {
                return ERRNO.EBADF;
            }
            const name = directory.resolve(text(pathPointer, pathLength));
            return name !== null && (name === '' || directory.files.has(name)) ? ERRNO.EINVAL : ERRNO.ENOENT;
        },
        path_open(fd, dirflags, pathPointer, pathLength, oflags, rightsBase, rightsInheriting, fdflags, resultPointer) {
            if (handles.get(fd)?.kind !== 'directory') {
                return ERRNO.EBADF;
            }
            const name = directory.resolve(text(pathPointer, pathLength));
            if (name === null) {
                return ERRNO.ENOENT;
            }
            if (handles.size >= HANDLE_LIMIT) {
                return ERRNO.EMFILE;
            }
            const wantsWrite = (rightsBase & RIGHTS_FD_WRITE) !== 0n || (oflags & OFLAGS.TRUNC) !== 0;
            let opened;
            if (name === '') {
                if (wantsWrite || (oflags & OFLAGS.CREAT) !== 0) {
                    return ERRNO.EISDIR;
                }
                opened = handles.add({ kind: 'directory' });
            } else {
                if ((oflags & OFLAGS.DIRECTORY) !== 0) {
                    return directory.files.has(name) ? ERRNO.ENOTDIR : ERRNO.ENOENT;
                }
                let file = directory.files.get(name);
                if (file && (oflags & OFLAGS.EXCL) !== 0 && (oflags & OFLAGS.CREAT) !== 0) {
                    return ERRNO.EEXIST;
                }
                if (!file && (oflags & OFLAGS.CREAT) === 0) {
                    return ERRNO.ENOENT;
                }
                if (file && file.blob && wantsWrite) {
                    return ERRNO.EACCES;
                }
                if (!file || (oflags & OFLAGS.TRUNC) !== 0) {
                    directory.truncate(name);
                    file = directory.files.get(name);
                }
                opened = handles.add({
                    kind: 'file', name, position: 0, rights: rightsBase & RIGHTS_ALL,
                    canRead: (rightsBase & RIGHTS_FD_READ) !== 0n, canWrite: (rightsBase & RIGHTS_FD_WRITE) !== 0n,
                    append: (fdflags & FDFLAGS.APPEND) !== 0,
                });
            }
            views.data().setUint32(resultPointer, opened, true);
            return ERRNO.SUCCESS;
        },
        fd_read(fd, iovs, count, resultPointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return ERRNO.EBADF;
            }
            if (handle.kind === 'directory') {
                return ERRNO.EISDIR;
            }
            let total = 0;
            if (handle.kind === 'file') {
                if (!handle.canRead) {
                    return ERRNO.EBADF;
                }
                const file = fileOf(handle);
                try {
                    total = transferVector(views, iovs, count, (memory, start, length) => {
                        const got = directory.read(file, handle.position, memory.subarray(start, start + length));
                        handle.position += got;
                        return got;
                    });
                } catch (error) {
                    return ERRNO.EIO;  // the File changed or vanished on the user's disk
                }
            } else if (handle.kind === 'output') {
                return ERRNO.EBADF;
            }
            views.data().setUint32(resultPointer, total, true);
            return ERRNO.SUCCESS;
        },
        fd_write(fd, iovs, count, resultPointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return ERRNO.EBADF;
            }
            if (handle.kind === 'directory') {
                return ERRNO.EISDIR;
            }
            if (handle.kind === 'input') {
                return ERRNO.EBADF;
            }
            const file = fileOf(handle);
            if (file && !handle.canWrite) {
                return ERRNO.EBADF;
            }
            const total = transferVector(views, iovs, count, (memory, start, length) => {
                const source = memory.subarray(start, start + length);
                if (file) {
                    if (handle.append) {
                        handle.position = file.size;
                    }
                    directory.write(handle.name, file, handle.position, source);
                    handle.position += source.length;
                } else {
                    handle.sink.push(source.slice());
                }
                return source.length;
            });
            views.data().setUint32(resultPointer, total, true);
            return ERRNO.SUCCESS;
        },
        fd_seek(fd, offset, whence, resultPointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return ERRNO.EBADF;
            }
            if (handle.kind !== 'file') {
                return ERRNO.ESPIPE;
            }
            const base = whence === WHENCE.SET ? 0 : whence === WHENCE.CUR ? handle.position
                : whence === WHENCE.END ? directory.size(fileOf(handle)) : NaN;
            const position = base + Number(offset);
            if (!Number.isSafeInteger(position) || position < 0) {
                return ERRNO.EINVAL;
            }
            handle.position = position;
            views.data().setBigUint64(resultPointer, BigInt(position), true);
            return ERRNO.SUCCESS;
        },
        fd_tell(fd, resultPointer) {
            const handle = handles.get(fd);
            if (!handle) {
                return ERRNO.EBADF;
            }
            if (handle.kind !== 'file') {
                return ERRNO.ESPIPE;
            }
            views.data().setBigUint64(resultPointer, BigInt(handle.position), true);
            return ERRNO.SUCCESS;
        },
        fd_close(fd) {
            if (!handles.delete(fd)) {
                return ERRNO.EBADF;
            }
            return ERRNO.SUCCESS;
        },
    };
    return { services, stdout, stderr };
}
