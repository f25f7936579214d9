// Where the runs come from: loose files (each one run, named by its file
// name), a folder chosen or folders dropped (each folder below that holds
// a tolve.in is one run, named by its path below the folder chosen, or
// from the dropped folder's own name down), or the text box.

const RunFile = 'tolve.in';

function looseSource(file) {
    return { label: file.name, parts: [file.name], content: file };
}

function byLabel(a, b) {
    return a.label < b.label ? -1 : a.label > b.label ? 1 : 0;
}

function chosenFiles() {
    return [...($('files').files || [])].map(looseSource);
}

// The directory picker gives every file below the folder, each with its
// path from the folder's own name down.
function chosenFolders() {
    const runs = [];
    for (const file of $('folder').files || []) {
        const parts = (file.webkitRelativePath || file.name).split('/');
        if (parts.at(-1) !== RunFile) {
            continue;
        }
        const below = parts.length > 2 ? parts.slice(1, -1) : parts.slice(0, 1);
        runs.push({ label: below.join('/'), parts: below, content: file });
    }
    return runs.sort(byLabel);
}

function readAll(reader) {
    return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

async function folderRuns(entry, parts, runs) {
    const reader = entry.createReader();
    // A directory's entries come a part at a time, until an empty one.
    for (let part = await readAll(reader); part.length > 0; part = await readAll(reader)) {
        for (const child of part) {
            if (child.isDirectory) {
                await folderRuns(child, [...parts, child.name], runs);
            } else if (child.name === RunFile) {
                const file = await new Promise((resolve, reject) => child.file(resolve, reject));
                runs.push({ label: parts.join('/'), parts: [...parts], content: file });
            }
        }
    }
}

// What was dropped: the entries must be taken while the drop's event is
// handled; the folders are read afterwards. Gives the loose files at once,
// and a promise of all the runs when there are folders.
function droppedSources(transfer) {
    const loose = [];
    const folders = [];
    const items = [...(transfer.items || [])].filter((item) => item.kind === 'file');
    for (const item of items) {
        const entry = typeof item.webkitGetAsEntry === 'function' ? item.webkitGetAsEntry() : null;
        if (entry && entry.isDirectory) {
            folders.push(entry);
        } else {
            const file = item.getAsFile();
            if (file) {
                loose.push(looseSource(file));
            }
        }
    }
    if (items.length === 0) {
        loose.push(...[...(transfer.files || [])].map(looseSource));
    }
    if (folders.length === 0) {
        return { loose, all: null };
    }
    const all = (async () => {
        const runs = [];
        for (const folder of folders) {
            await folderRuns(folder, [folder.name], runs);
        }
        return [...loose, ...runs.sort(byLabel)];
    })();
    return { loose, all };
}
