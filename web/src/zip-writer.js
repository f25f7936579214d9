// A zip of stored (uncompressed) entries, names in UTF-8.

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

// A local time as the zip format stores it: the time in two-second steps,
// the date with months from 1 and years from 1980.
function dosDateTime(when) {
    return {
        time: (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1),
        date: ((Math.max(1980, when.getFullYear()) - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate(),
    };
}

// entries: [{ name, data }], each data a Uint8Array.
function storedZip(entries, when) {
    const encoder = new TextEncoder();
    const { time: dosTime, date: dosDate } = dosDateTime(when);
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
