// Prints every packed entry as the hex form of its path and the SHA-256 of its decoded content,
// one per line in byte order of the paths, so that a shell script can compare them with a tree.
package main

import (
	"crypto/sha256"
	"encoding/base64"
	"encoding/hex"
	"fmt"
	"os"
	"sort"
)

func main() {
	keys := make([]string, 0, len(mapOfAssets))
	for k := range mapOfAssets {
		keys = append(keys, k)
	}
	sort.Strings(keys)
	for _, k := range keys {
		data, err := base64.StdEncoding.DecodeString(mapOfAssets[k])
		if err != nil {
			fmt.Fprintf(os.Stderr, "%q: %v\n", k, err)
			os.Exit(1)
		}
		sum := sha256.Sum256(data)
		fmt.Printf("%s %s\n", hex.EncodeToString([]byte(k)), hex.EncodeToString(sum[:]))
	}
}
