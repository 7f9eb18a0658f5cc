// Every text the page shows a user, in one typed table per language: Chinese (`zh`, the page's
// own language and the default) and English (`en`). Both have the type `Texts`, so a text one
// of them lacks fails the type check. A text that holds a value is a function of that value, so
// a language can place it and choose its own plural forms.
//
// Texts that the core sends (error texts, reasons) come in the page's language already: the
// window tells the core the same language it tells the page. The page shows them as they come.
import type { FrameRole } from "./state/burst";
import type { KeyRowId, KeySection } from "./state/keys";

/** The verdicts and cut that a set-aside photo can carry, by the core's name for them. */
export type VerdictName = "blurry" | "overexposed" | "underexposed" | "culled";

/** Counts of one filing, as the confirmation and the result line show them. */
export interface FilingCounts {
  rejects: number;
  candidates: number;
  picks: number;
}

export interface Texts {
  /** The document's title. */
  documentTitle: string;
  welcome: {
    /** The large outlined character behind the column. */
    watermark: string;
    eyebrow: string;
    titleFirstLine: string;
    /** The second title line, in the accent colour. */
    titleSecondLine: string;
    subtitle: string;
    chooseButton: string;
    meta: string;
  };
  /** Title of the native folder chooser. */
  folderDialogTitle: string;
  scanning: {
    preparing: string;
    progress: (done: number, total: number, rejected: number) => string;
    pause: string;
    resume: string;
    stop: string;
  };
  /** Tag texts of set-aside photos. */
  verdicts: Readonly<Record<VerdictName, string>>;
  arena: {
    noGroup: string;
    keptSome: (kept: number) => string;
    keptNone: string;
    onlyOne: string;
    reDuel: string;
    confirmOne: string;
    undo: string;
    versus: string;
    pickLeft: string;
    pickRight: string;
    keepAll: string;
    keepNone: string;
    zoom: (level: number) => string;
    /** The caption's file name on the left and on the right picture. */
    leftFile: (name: string) => string;
    rightFile: (name: string) => string;
    /** The alternative texts of the left and the right picture: the side and the file. */
    leftAlt: (name: string) => string;
    rightAlt: (name: string) => string;
    protectedStars: (rating: number) => string;
    /** The rating tag's hover text: the stars and the file they were found in. */
    ratingFrom: (rating: number, file: string) => string;
    rawPair: string;
    rawOnly: string;
    score: (score: number) => string;
    pickThis: string;
    hintZoomed: string;
    hintNormal: string;
    /** Leads the hint line while the loupe is on. */
    hintLoupe: string;
    /** Leads the hint line while zoom is locked. */
    hintLocked: string;
    /** The sharpness map's comparison; `times` is the ratio with one decimal. */
    sharperLeft: (times: string) => string;
    sharperRight: (times: string) => string;
    sameSharpness: string;
    /** The rest of the hint line: the round of the current duel out of the group's rounds. */
    hintRound: (round: number, rounds: number) => string;
    /** The single view's place among a decided group's kept photos. */
    keptOf: (place: number, count: number) => string;
    /** The title over an exposure bracket, as its row in the group list reads. */
    bracketTitle: (photos: number) => string;
    /** A bracket frame's exposure compensation; `ev` is signed, as "−2", "0" or "+0.7". */
    exposure: (ev: string) => string;
    /** Read out with the keep-all button of a bracket: why it is the suggested action. */
    keepSetSuggested: string;
  };
  /** The filmstrip under the duel, keep both, keep the best N and the compare grid. */
  burst: {
    /** The strip's name, read out for it. */
    stripLabel: (frames: number) => string;
    /** What a frame of the strip is now, as its badge shows it and as it is read out. */
    roles: Readonly<Record<FrameRole, string>>;
    protectedMark: string;
    eyesClosed: string;
    faceSoft: string;
    /** A frame marked for the compare grid. */
    marked: string;
    /** The champion is pinned. */
    pinned: string;
    /** Read out with a frame: what a click does, and what Shift+click does. */
    frameAction: string;
    /** The hint line while K waits for its digit: the group's photos, those let go by hand (not
     *  counted), those that stay whatever N is. */
    keepBestPrompt: (photos: number, out: number, must: number) => string;
    keepBoth: string;
    compareButton: string;
    compareTitle: (frames: number) => string;
    /** The alternative text of a pane's picture: its number and its file. */
    paneAlt: (pane: number, name: string) => string;
    paneKeep: string;
    paneOut: string;
    /** What a pane was judged, on its caption; empty while not judged. */
    paneKept: string;
    paneLetGo: string;
    /** The grid's hint line: its keys, then what leaving it will do. */
    compareHint: string;
    leaveClose: string;
    leaveDecide: (kept: number) => string;
    leaveDuel: (out: number, left: number) => string;
    leaveButton: string;
  };
  /** The line of shooting information under a file name. */
  info: {
    /** Between the parts of the line. */
    separator: string;
    iso: (iso: number) => string;
    pixels: (width: number, height: number) => string;
    fileSize: (bytes: number) => string;
    /** The line for a photo that says nothing of how it was taken. */
    none: string;
  };
  /** People in a photo: the line under it, the labels of its face boxes, the group list's mark. */
  faces: {
    /** Between the parts of the line. */
    separator: string;
    count: (faces: number) => string;
    closed: (faces: number) => string;
    /** A face of the photo is well below that person's sharpest frame. */
    soft: string;
    boxClosed: string;
    boxSoft: string;
    /** A decided group whose kept photo has someone with eyes closed. */
    groupMark: string;
  };
  /** The overlay that lists every key ("?"). */
  keys: {
    /** The arena's small button that opens the overlay. */
    open: string;
    title: string;
    sections: Readonly<Record<KeySection, string>>;
    /** Each row of the key table: its keys as shown, and what they do. */
    rows: Readonly<Record<KeyRowId, { keys: string; does: string }>>;
  };
  side: {
    backHome: string;
    head: (decidedGroups: number, groups: number, picked: number) => string;
    reviewButton: (count: number) => string;
    summary: (total: number, kept: number) => string;
    /** The summary while the scan still runs: the figures are not final yet. */
    summaryScanning: (kept: number) => string;
    /** The summary for a moment after the scan has ended. */
    summaryDone: (total: number, kept: number) => string;
    /** The main screen's progress line while the scan runs; `setAside` photos are in the review. */
    scanProgress: (done: number, total: number, setAside: number) => string;
    /** The main screen's button that opens the review at the files that could not be read. */
    unreadable: (files: number) => string;
    /** The decisions could not be written to the folder's state file; `error` is the core's text. */
    saveFailed: (error: string) => string;
    openFolder: string;
    recallGroup: string;
    group: (number: number) => string;
    /** The name of a group that is one exposure bracket. */
    bracket: string;
    /** A row's label: the group's name, its photos, whether one is rated, its kept count when decided. */
    row: (name: string, photos: number, starred: boolean, kept: number | null) => string;
    finalizeButton: (picked: number) => string;
    /** The finalize button once the folder is filed. */
    filedButton: string;
  };
  finalize: {
    confirmTitle: string;
    /** The confirmation; `unreadable` files are not filed and stay where they are, and so do the
     *  `notScanned` photos that a stopped scan never reached. */
    confirmMessage: (counts: FilingCounts, unreadable: number, notScanned: number) => string;
    /** Why filing waits: the finalize button's description, and the hint line after F. */
    scanning: string;
    done: (counts: FilingCounts) => string;
    /** Added to `done` when photos stayed in place; `reason` is the core's text for the first. */
    notFiled: (photos: number, reason: string) => string;
    failed: (error: string) => string;
  };
  /** Copying the kept photos to a folder the user chooses. */
  exportPicks: {
    button: string;
    /** Title of the native folder chooser. */
    dialogTitle: string;
    /** While the copies run: photos handled so far, of all. */
    running: (done: number, photos: number) => string;
    /** The result: photos copied, and the folder. */
    done: (copied: number, dest: string) => string;
    failed: (error: string) => string;
  };
  undoFiling: {
    /** The button after a filing's result and on the welcome screen; also its confirmation's title. */
    button: string;
    confirmMessage: string;
    done: (restored: number) => string;
    /** Added to `done` when files stayed: the first few by name with the core's reason, and how
     *  many stayed in all. */
    kept: (named: readonly { name: string; reason: string }[], total: number) => string;
    failed: (error: string) => string;
    /** The welcome screen's line for a folder whose photos were all filed. */
    filedFolder: (photos: number) => string;
  };
  review: {
    back: string;
    heading: (count: number) => string;
    empty: string;
    /** While the scan runs: failed shots that are listed here when it ends. */
    pendingScan: (photos: number) => string;
    culledTag: (score: number) => string;
    recall: string;
    recallThis: string;
    /** Between the file name and the tag in the lightbox. */
    lightboxSeparator: string;
    unreadableHeading: (count: number) => string;
    unreadableNote: string;
  };
}

export const zh: Texts = {
  documentTitle: "昆沃 Quenvo · 疾风选片",
  welcome: {
    watermark: "选",
    eyebrow: "// 昆沃 QUENVO",
    titleFirstLine: "连拍不手软，",
    titleSecondLine: "选片不头疼。",
    subtitle: "糊片、过曝自动剔除，相似的几张你来定去留。",
    chooseButton: "选择照片文件夹 →",
    meta: "纯本地 · 无需联网 · 支持 RAW / JPG ·",
  },
  folderDialogTitle: "选择照片文件夹",
  scanning: {
    preparing: "⚡ 准备中…",
    progress: (done, total, rejected) => `${done} / ${total} · 已剔除 ${rejected} 张`,
    pause: "⏸ 暂停",
    resume: "▶ 继续",
    stop: "⏹ 停止并进入选片",
  },
  verdicts: {
    blurry: "模糊",
    overexposed: "过曝",
    underexposed: "欠曝过狠",
    culled: "评分截断",
  },
  arena: {
    noGroup: "没有需要对决的组",
    keptSome: (kept) => `✓ 本组保留 ${kept} 张`,
    keptNone: "本组已全部放弃",
    onlyOne: "本组只有一张",
    reDuel: "重新 PK",
    confirmOne: "确认入选",
    undo: "↶ 撤销 (U)",
    versus: "VS",
    pickLeft: "← 选左边",
    pickRight: "选右边 →",
    keepAll: "全要 (A)",
    keepNone: "全不要 (X)",
    zoom: (level) => `🔍 ${level}x (Z)`,
    leftFile: (name) => `← ${name}`,
    rightFile: (name) => `${name} →`,
    leftAlt: (name) => `左图：${name}`,
    rightAlt: (name) => `右图：${name}`,
    protectedStars: (rating) => "★".repeat(rating) + " 受保护",
    ratingFrom: (rating, file) => `★${rating} · 来自 ${file}`,
    rawPair: "RAW+JPG",
    rawOnly: "RAW",
    score: (score) => `评分 ${score}`,
    pickThis: "选这张",
    hintZoomed: "拖动图片平移，两图同步 · ",
    hintLoupe: "100 % · ",
    hintLocked: "缩放已锁定 (L) · ",
    sharperLeft: (times) => `左图更锐 · ${times} ×`,
    sharperRight: (times) => `右图更锐 · ${times} ×`,
    sameSharpness: "差不多",
    hintNormal: "点图或 ←/→ 二选一 · ",
    hintRound: (round, rounds) => `↑↓ 切组 · 第 ${round} / ${rounds} 轮`,
    keptOf: (place, count) => `${place} / ${count}`,
    bracketTitle: (photos) => `包围曝光 · ${photos} 张`,
    exposure: (ev) => `${ev} EV`,
    keepSetSuggested: "包围曝光：建议全部保留",
  },
  burst: {
    stripLabel: (frames) => `本组 ${frames} 张，按拍摄顺序`,
    roles: {
      champion: "擂主",
      challenger: "挑战者",
      kept: "已保留",
      out: "已放弃",
      culled: "评分截断",
      waiting: "待比",
    },
    protectedMark: "受保护",
    eyesClosed: "有人闭眼",
    faceSoft: "脸部虚",
    marked: "待对比",
    pinned: "已钉住",
    frameAction: "点击：当挑战者；Shift+点击：标记对比",
    keepBestPrompt: (photos, out, must) =>
      `K · 按数字 1–9：按评分保留最好的 N 张，其余放弃（本组 ${photos} 张` +
      `${out > 0 ? `，已放弃的 ${out} 张不算` : ""}${must > 0 ? `，${must} 张受保护或已保留，必留` : ""}）· 其他键取消`,
    keepBoth: "都要 (B)",
    compareButton: "并排 (G)",
    compareTitle: (frames) => `并排对比 · ${frames} 张`,
    paneAlt: (pane, name) => `第 ${pane} 格：${name}`,
    paneKeep: "留下",
    paneOut: "放弃",
    paneKept: "✓ 留下",
    paneLetGo: "✕ 放弃",
    compareHint: "数字 1–4 留下 / 放弃 · 空格 100 % · ",
    leaveClose: "Esc 返回对决",
    leaveDecide: (kept) => `Esc：本组保留 ${kept} 张，其余放弃`,
    leaveDuel: (out, left) => `Esc：放弃 ${out} 张，剩下 ${left} 张继续对决`,
    leaveButton: "完成对比 (Esc)",
  },
  info: {
    separator: " · ",
    iso: (iso) => `ISO ${iso}`,
    pixels: (width, height) => `${width} × ${height}`,
    fileSize: (bytes) =>
      bytes >= 1024 * 1024
        ? `${(bytes / (1024 * 1024)).toFixed(1)} MB`
        : `${Math.max(1, Math.round(bytes / 1024))} KB`,
    none: "无拍摄信息",
  },
  faces: {
    separator: " · ",
    count: (faces) => `${faces} 人`,
    closed: (faces) => `${faces} 人闭眼`,
    soft: "脸部虚",
    boxClosed: "闭眼",
    boxSoft: "虚",
    groupMark: "有人闭眼",
  },
  keys: {
    open: "? 快捷键",
    title: "快捷键",
    sections: { main: "选片", compare: "并排对比", review: "复核", lightbox: "大图", anywhere: "随时" },
    rows: {
      pick: { keys: "← →", does: "选左边 / 选右边；已定的组里翻看保留的照片" },
      group: { keys: "↑ ↓", does: "上一组 / 下一组" },
      nextUndecided: { keys: "N", does: "下一个未定的组（到底从头找）" },
      keepAll: { keys: "A", does: "全要" },
      keepNone: { keys: "X", does: "全不要" },
      keepBoth: { keys: "B", does: "两张都要：挑战者也保留，擂主接着比下一张" },
      keepBest: { keys: "K 1–9", does: "按评分保留最好的 N 张，其余放弃（先按 K 再按数字）" },
      enter: { keys: "Enter", does: "单张组：确认入选；已定的组：重新 PK" },
      zoom: { keys: "Z", does: "放大 1x → 2x → 4x" },
      loupe: { keys: "1 · 中键", does: "100 % 原图细节（两图同一处），再按关闭" },
      wheel: { keys: "滚轮", does: "在指针处放大 / 缩小" },
      zoomLock: { keys: "L", does: "锁定缩放和平移，换对手、换组都不变" },
      sharpMap: { keys: "S", does: "清晰度分布图：哪张更锐、锐在哪里" },
      faceBoxes: { keys: "E", does: "人脸框：闭眼、脸部虚的标出来" },
      faceLoupe: { keys: "H · Shift+H", does: "100 % 看下一张脸 / 上一张脸（两图同一人）" },
      strip: { keys: ", .", does: "胶片条：上一张 / 下一张当挑战者" },
      pin: { keys: "P", does: "钉住擂主，其他每张（含已放弃的）都能和它比" },
      mark: { keys: "M · Shift+点击", does: "标记要并排对比的照片（最多 4 张）" },
      compare: { keys: "G", does: "最多 4 张并排对比" },
      undo: { keys: "U · Ctrl+Z", does: "撤销" },
      review: { keys: "R", does: "复核被筛掉的照片" },
      file: { keys: "F", does: "完成 · 归档（先确认）" },
      reviewMove: { keys: "← → ↑ ↓", does: "在照片间移动" },
      reviewOpen: { keys: "Enter", does: "看大图" },
      reviewRecall: { keys: "C", does: "召回选中的照片" },
      reviewBack: { keys: "Esc", does: "返回选片" },
      lightboxFlip: { keys: "← →", does: "上一张 / 下一张" },
      lightboxRecall: { keys: "C", does: "召回这张" },
      lightboxClose: { keys: "Esc", does: "关闭大图" },
      panes: { keys: "1–4 · 点图", does: "这一格：留下 → 放弃 → 未定" },
      compareLoupe: { keys: "空格 · 中键", does: "100 % 原图细节，每格同一处" },
      compareLeave: { keys: "Esc · G", does: "离开对比：有留下的就定组，否则剩下的继续对决" },
      help: { keys: "?", does: "打开 / 关闭本表（Esc 也可关闭）" },
    },
  },
  side: {
    backHome: "← 返回首页 · 换文件夹",
    head: (decidedGroups, groups, picked) => `${decidedGroups}/${groups} 组 · 已选 ${picked} 张`,
    reviewButton: (count) => `复核 ${count}`,
    summary: (total, kept) => `初筛：${total} → ${kept} 张进擂台`,
    summaryScanning: (kept) => `初筛进行中：已有 ${kept} 张进擂台`,
    summaryDone: (total, kept) => `初筛完成：${total} → ${kept} 张进擂台`,
    scanProgress: (done, total, setAside) => `扫描中 ${done} / ${total} · 已筛掉 ${setAside}`,
    unreadable: (files) => `⚠ ${files} 个文件无法读取 ›`,
    saveFailed: (error) => `⚠ 选片决定没能保存：${error}`,
    openFolder: "📂 打开原文件夹",
    recallGroup: "召回组",
    group: (number) => `组 ${number}`,
    bracket: "包围曝光",
    row: (name, photos, starred, kept) =>
      `${name} · ${photos} 张${starred ? " ★" : ""}${kept !== null ? ` ✓${kept}` : ""}`,
    finalizeButton: (picked) => `完成 · 归档 ${picked} 张精选`,
    filedButton: "✓ 本文件夹已归档",
  },
  finalize: {
    confirmTitle: "确认归档",
    confirmMessage: (c, unreadable, notScanned) =>
      [
        `1_淘汰废片 ${c.rejects} 张（机器判定的糊/过曝，可翻查）`,
        `2_备选 ${c.candidates} 张（含近似片，可能有好片，建议扫一眼）`,
        `3_精选 ${c.picks} 张（你选中的）`,
        ...(unreadable > 0 ? [`另有 ${unreadable} 个文件读不出来，留在原处不动`] : []),
        ...(notScanned > 0 ? [`还有 ${notScanned} 张照片没有扫描，会留在原处`] : []),
        "",
        "照片将移动到源文件夹下的三个子文件夹（同盘瞬时移动，可手动搬回）。",
      ].join("\n"),
    done: (c) => `归档完成：淘汰 ${c.rejects} · 备选 ${c.candidates} · 精选 ${c.picks}`,
    notFiled: (photos, reason) => `；${photos} 张未能归档，留在原处（${reason}）`,
    failed: (error) => `归档失败：${error}`,
    scanning: "扫描中，完成后才能归档",
  },
  exportPicks: {
    button: "导出精选…",
    dialogTitle: "选择导出精选的文件夹",
    running: (done, photos) => `正在导出精选… ${done}/${photos}`,
    done: (copied, dest) => `已导出 ${copied} 张精选到 ${dest}`,
    failed: (error) => `导出失败：${error}`,
  },
  undoFiling: {
    button: "撤销归档",
    confirmMessage: [
      "把上次归档移动的照片和附属文件全部放回原处？",
      "",
      "归档时写下的评分文件会删除，选片决定会恢复；之后改动过或原位置已被占用的文件留在子文件夹里。",
    ].join("\n"),
    done: (restored) => `已撤销归档：${restored} 个文件回到原处`,
    kept: (named, total) =>
      `；留在子文件夹：${named.map((k) => `${k.name}（${k.reason}）`).join("、")}${total > named.length ? ` 等 ${total} 个` : ""}`,
    failed: (error) => `撤销失败：${error}`,
    filedFolder: (photos) => `这个文件夹已经归档：${photos} 张照片在三个子文件夹里。`,
  },
  review: {
    back: "← 返回",
    heading: (count) => `复核被筛掉的照片（${count}）`,
    empty: "没有被筛掉的，或都已召回 🎉",
    pendingScan: (photos) => `扫描中：另有 ${photos} 张废片，扫描结束后列在这里`,
    culledTag: (score) => `评分截断 ${score}分`,
    recall: "召回",
    recallThis: "召回这张",
    lightboxSeparator: " · ",
    unreadableHeading: (count) => `读不出来的文件（${count}）`,
    unreadableNote: "没能生成预览，归档时留在原处不动",
  },
};

/** "1 photo", "3 photos": a count with its noun, singular for exactly one. */
function count(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

const photos = (n: number) => count(n, "photo", "photos");

export const en: Texts = {
  documentTitle: "Quenvo · Photo Culling",
  welcome: {
    watermark: "Q",
    eyebrow: "// QUENVO",
    titleFirstLine: "Shoot the burst,",
    titleSecondLine: "keep the best.",
    subtitle: "Blurred and blown-out shots are set aside for you; you decide among the look-alikes.",
    chooseButton: "Choose a photo folder →",
    meta: "All local · No network · RAW / JPG ·",
  },
  folderDialogTitle: "Choose a photo folder",
  scanning: {
    preparing: "⚡ Getting ready…",
    progress: (done, total, rejected) => `${done} / ${total} · ${rejected} set aside`,
    pause: "⏸ Pause",
    resume: "▶ Resume",
    stop: "⏹ Stop and start picking",
  },
  verdicts: {
    blurry: "Blurry",
    overexposed: "Overexposed",
    underexposed: "Far too dark",
    culled: "Cut by score",
  },
  arena: {
    noGroup: "No group to compare",
    keptSome: (kept) => `✓ Kept ${photos(kept)} of this group`,
    keptNone: "Nothing kept of this group",
    onlyOne: "This group has one photo",
    reDuel: "Compare again",
    confirmOne: "Keep it",
    undo: "↶ Undo (U)",
    versus: "VS",
    pickLeft: "← Pick left",
    pickRight: "Pick right →",
    keepAll: "Keep all (A)",
    keepNone: "Keep none (X)",
    zoom: (level) => `🔍 ${level}x (Z)`,
    leftFile: (name) => `← ${name}`,
    rightFile: (name) => `${name} →`,
    leftAlt: (name) => `Left: ${name}`,
    rightAlt: (name) => `Right: ${name}`,
    protectedStars: (rating) => "★".repeat(rating) + " protected",
    ratingFrom: (rating, file) => `★${rating} · from ${file}`,
    rawPair: "RAW+JPG",
    rawOnly: "RAW",
    score: (score) => `Score ${score}`,
    pickThis: "Pick this",
    hintZoomed: "Drag to pan both photos · ",
    hintLoupe: "100 % · ",
    hintLocked: "Zoom locked (L) · ",
    sharperLeft: (times) => `Left is sharper · ${times} ×`,
    sharperRight: (times) => `Right is sharper · ${times} ×`,
    sameSharpness: "About the same",
    hintNormal: "Click a photo or ←/→ to pick · ",
    hintRound: (round, rounds) => `↑↓ change group · round ${round} of ${rounds}`,
    keptOf: (place, count) => `${place} / ${count}`,
    bracketTitle: (n) => `Exposure bracket · ${photos(n)}`,
    exposure: (ev) => `${ev} EV`,
    keepSetSuggested: "Exposure bracket: keeping the whole set is suggested",
  },
  burst: {
    stripLabel: (frames) => `This group's ${frames} frames, in shooting order`,
    roles: {
      champion: "champion",
      challenger: "challenger",
      kept: "kept",
      out: "let go",
      culled: "cut by score",
      waiting: "not compared yet",
    },
    protectedMark: "protected",
    eyesClosed: "eyes closed",
    faceSoft: "face soft",
    marked: "marked to compare",
    pinned: "pinned",
    frameAction: "Click: make it the challenger; Shift+click: mark it to compare",
    keepBestPrompt: (photos, out, must) =>
      `K · press 1–9: keep the N best by score, let the rest go (${photos} in this group` +
      `${out > 0 ? `; the ${out} let go do not count` : ""}${must > 0 ? `; ${must} protected or kept stay` : ""}) · any other key cancels`,
    keepBoth: "Keep both (B)",
    compareButton: "Side by side (G)",
    compareTitle: (frames) => `Side by side · ${frames} frames`,
    paneAlt: (pane, name) => `Pane ${pane}: ${name}`,
    paneKeep: "Keep",
    paneOut: "Let go",
    paneKept: "✓ kept",
    paneLetGo: "✕ let go",
    compareHint: "1–4 keep / let go · Space 100 % · ",
    leaveClose: "Esc back to the duel",
    leaveDecide: (kept) =>
      `Esc: keep ${kept === 1 ? "1 photo" : `${kept} photos`} of this group, let the rest go`,
    leaveDuel: (out, left) => `Esc: let ${out} go, the duel goes on with the other ${left}`,
    leaveButton: "Done comparing (Esc)",
  },
  info: {
    separator: " · ",
    iso: (iso) => `ISO ${iso}`,
    pixels: (width, height) => `${width} × ${height}`,
    fileSize: (bytes) =>
      bytes >= 1024 * 1024
        ? `${(bytes / (1024 * 1024)).toFixed(1)} MB`
        : `${Math.max(1, Math.round(bytes / 1024))} KB`,
    none: "No shooting information",
  },
  faces: {
    separator: " · ",
    count: (faces) => (faces === 1 ? "1 face" : `${faces} faces`),
    closed: (faces) => `${faces} with eyes closed`,
    soft: "face soft",
    boxClosed: "eyes closed",
    boxSoft: "soft",
    groupMark: "eyes closed",
  },
  keys: {
    open: "? Keys",
    title: "Keyboard shortcuts",
    sections: {
      main: "Picking",
      compare: "Side by side",
      review: "Review",
      lightbox: "Large view",
      anywhere: "Anywhere",
    },
    rows: {
      pick: { keys: "← →", does: "Pick left / right; in a decided group, flip through the kept photos" },
      group: { keys: "↑ ↓", does: "Previous / next group" },
      nextUndecided: { keys: "N", does: "Next undecided group (from the top after the last)" },
      keepAll: { keys: "A", does: "Keep all" },
      keepNone: { keys: "X", does: "Keep none" },
      keepBoth: { keys: "B", does: "Keep both: the challenger is kept too, the champion meets the next" },
      keepBest: { keys: "K 1–9", does: "Keep the N best by score, let the rest go (K, then a digit)" },
      enter: { keys: "Enter", does: "One-photo group: keep it; decided group: compare again" },
      zoom: { keys: "Z", does: "Zoom 1x → 2x → 4x" },
      loupe: {
        keys: "1 · middle click",
        does: "100 % detail of the originals, the same place on both; again to close",
      },
      wheel: { keys: "Wheel", does: "Zoom in / out at the pointer" },
      zoomLock: { keys: "L", does: "Lock zoom and pan through duel steps and groups" },
      sharpMap: { keys: "S", does: "Sharpness map: which photo is sharper, and where" },
      faceBoxes: { keys: "E", does: "Face boxes: closed eyes and soft faces marked" },
      faceLoupe: {
        keys: "H · Shift+H",
        does: "100 % on the next / previous face (the same person on both sides)",
      },
      strip: { keys: ", .", does: "Filmstrip: previous / next frame as the challenger" },
      pin: { keys: "P", does: "Pin the champion: every other frame (those let go too) can meet it" },
      mark: { keys: "M · Shift+click", does: "Mark frames to compare side by side (up to 4)" },
      compare: { keys: "G", does: "Up to four frames side by side" },
      undo: { keys: "U · Ctrl+Z", does: "Undo" },
      review: { keys: "R", does: "Review the set-aside photos" },
      file: { keys: "F", does: "Done · file the folder (after a confirmation)" },
      reviewMove: { keys: "← → ↑ ↓", does: "Move between the photos" },
      reviewOpen: { keys: "Enter", does: "Large view" },
      reviewRecall: { keys: "C", does: "Recall the chosen photo" },
      reviewBack: { keys: "Esc", does: "Back to picking" },
      lightboxFlip: { keys: "← →", does: "Previous / next photo" },
      lightboxRecall: { keys: "C", does: "Recall this one" },
      lightboxClose: { keys: "Esc", does: "Close the large view" },
      panes: { keys: "1–4 · click", does: "This pane: keep → let go → undecided" },
      compareLoupe: { keys: "Space · middle click", does: "100 % detail, the same place in every pane" },
      compareLeave: {
        keys: "Esc · G",
        does: "Leave: a kept pane decides the group, else the duel goes on with the rest",
      },
      help: { keys: "?", does: "Show / hide this list (Esc hides it too)" },
    },
  },
  side: {
    backHome: "← Home · change folder",
    // No-break spaces: a narrow panel breaks the line after "·" only.
    head: (decidedGroups, groups, picked) => `${decidedGroups}/${groups}\u00a0done · ${picked}\u00a0picked`,
    reviewButton: (count) => `Review ${count}`,
    summary: (total, kept) => `${photos(total)} → ${kept} to compare`,
    summaryScanning: (kept) => `Still sorting: ${kept} to compare so far`,
    summaryDone: (total, kept) => `Sorting done: ${photos(total)} → ${kept} to compare`,
    scanProgress: (done, total, setAside) => `Scanning ${done} / ${total} · ${setAside} set aside`,
    unreadable: (files) => `⚠ ${count(files, "file", "files")} could not be read ›`,
    saveFailed: (error) => `⚠ Your decisions are not being saved: ${error}`,
    openFolder: "📂 Open folder",
    recallGroup: "Recalled",
    group: (number) => `Group ${number}`,
    bracket: "Exposure bracket",
    row: (name, n, starred, kept) =>
      `${name} · ${photos(n)}${starred ? " ★" : ""}${kept !== null ? ` ✓${kept}` : ""}`,
    finalizeButton: (picked) => `Done · file ${count(picked, "pick", "picks")}`,
    filedButton: "✓ This folder is filed",
  },
  finalize: {
    confirmTitle: "Confirm filing",
    confirmMessage: (c, unreadable, notScanned) =>
      [
        `1_淘汰废片: ${photos(c.rejects)} (blurred or blown out by the machine's judgement; worth a look)`,
        `2_备选: ${photos(c.candidates)} (look-alikes included; good ones may be among them, take a glance)`,
        `3_精选: ${photos(c.picks)} (the ones you picked)`,
        ...(unreadable > 0
          ? [
              `${count(unreadable, "more file", "more files")} could not be read and will stay where ${unreadable === 1 ? "it is" : "they are"}`,
            ]
          : []),
        ...(notScanned > 0
          ? [
              notScanned === 1
                ? "1 photo was not scanned and stays where it is"
                : `${notScanned} photos were not scanned and stay where they are`,
            ]
          : []),
        "",
        "The photos will be moved into three subfolders of the source folder (instant on the same disk; you can move them back by hand).",
      ].join("\n"),
    done: (c) =>
      `Filed: ${c.rejects} rejected · ${count(c.candidates, "candidate", "candidates")} · ${c.picks} picked`,
    notFiled: (n, reason) =>
      `; ${n === 1 ? "1 photo was not filed and stays" : `${n} photos were not filed and stay`} in place (${reason})`,
    failed: (error) => `Filing failed: ${error}`,
    scanning: "Scanning — filing is possible when it ends",
  },
  exportPicks: {
    button: "Export picks…",
    dialogTitle: "Choose a folder for the picks",
    running: (done, n) => `Exporting picks… ${done}/${n}`,
    done: (copied, dest) => `Exported ${photos(copied)} to ${dest}`,
    failed: (error) => `Export failed: ${error}`,
  },
  undoFiling: {
    button: "Undo filing",
    confirmMessage: [
      "Put every photo and companion file that the last filing moved back where it was?",
      "",
      "The rating files written by the filing are deleted and your picks come back; files changed since, or whose old place is taken, stay in the subfolders.",
    ].join("\n"),
    done: (restored) => `Filing undone: ${count(restored, "file", "files")} back in place`,
    kept: (named, total) =>
      `; left in the subfolders: ${named.map((k) => `${k.name} (${k.reason})`).join(", ")}${total > named.length ? `, ${total} in all` : ""}`,
    failed: (error) => `Undo failed: ${error}`,
    filedFolder: (n) => `This folder has been filed: ${photos(n)} in the three subfolders.`,
  },
  review: {
    back: "← Back",
    heading: (count) => `Set-aside photos (${count})`,
    empty: "Nothing set aside, or all recalled 🎉",
    pendingScan: (n) =>
      `Scanning: ${count(n, "failed shot is", "failed shots are")} listed here when the scan ends`,
    culledTag: (score) => `Cut by score · ${score}`,
    recall: "Recall",
    recallThis: "Recall this one",
    lightboxSeparator: " · ",
    unreadableHeading: (count) => `Files that could not be read (${count})`,
    unreadableNote: "No preview could be made; filing leaves them where they are",
  },
};

export type Language = "zh" | "en";

/** The texts of a language. */
export function textsFor(language: Language): Texts {
  return language === "en" ? en : zh;
}
